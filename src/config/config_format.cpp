#include "config/config_format.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "common/text_convert.hpp"
#include "config/nesting_guard.hpp"
#include "config/toml.hpp"

namespace veyra {
namespace {

// A reader stores its value, or gives the error that fails the whole parse.
using Failure = std::optional<Error>;

// Where an error was met, as every error text ends.
std::string position_text(std::size_t line, std::size_t column) {
    return " (Zeile " + decimal_text(line) + ", Spalte " + decimal_text(column) + ")";
}

std::string position_text(const toml::source_position& position) {
    return position_text(position.line, position.column);
}

// What was found instead, as the user would recognise it: numbers and booleans as written,
// everything else by its kind.
std::string found_text(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::integer:
            return decimal_text(node.as_integer()->get());
        case toml::node_type::boolean:
            return node.as_boolean()->get() ? "true" : "false";
        case toml::node_type::string:
            return "Zeichenkette";
        case toml::node_type::floating_point:
            return "Gleitkommazahl";
        case toml::node_type::date:
            return "Datum";
        case toml::node_type::time:
            return "Uhrzeit";
        case toml::node_type::date_time:
            return "Datum mit Uhrzeit";
        case toml::node_type::array:
            return "Array";
        case toml::node_type::table:
            return "Tabelle";
        case toml::node_type::none:
            break;
    }
    return "nichts";
}

// A value out of place, in the words of the reader and of the writer alike.
std::string mismatch_text(const std::string& where, std::string_view expected, std::string_view found) {
    return where + ": " + std::string(expected) + " erwartet, gefunden: " + std::string(found);
}

Error mismatch(const std::string& where, std::string_view expected, const toml::node& node) {
    return Error{mismatch_text(where, expected, found_text(node)) + position_text(node.source().begin)};
}

Failure read_text(const toml::node& node, const std::string& where, std::string& out) {
    const auto* text = node.as_string();
    if (text == nullptr) {
        return mismatch(where, "Zeichenkette", node);
    }
    out = text->get();
    return std::nullopt;
}

// Only TOML integers count: a boolean is no flag, a float no pixel count.
template <class T>
Failure read_unsigned(const toml::node& node, const std::string& where, T& out, std::string_view expected) {
    const auto* integer = node.as_integer();
    constexpr auto max = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    if (integer == nullptr || integer->get() < 0 || integer->get() > max) {
        return mismatch(where, expected, node);
    }
    out = static_cast<T>(integer->get());
    return std::nullopt;
}

Failure read_flag(const toml::node& node, const std::string& where, std::uint8_t& out) {
    return read_unsigned(node, where, out, "Ganzzahl von 0 bis 255");
}

Failure read_pixels(const toml::node& node, const std::string& where, std::uint32_t& out) {
    return read_unsigned(node, where, out, "Ganzzahl von 0 bis 4294967295");
}

// The rules on values that the writer keeps to as well, so that it writes nothing the reader
// refuses.
constexpr std::string_view REFRESH_EXPECTED = "Ganzzahl von 1 bis 1000";
bool is_refresh(std::int64_t hertz) {
    return hertz >= 1 && hertz <= 1000;
}

constexpr std::string_view ROTATION_EXPECTED = "0, 90, 180 oder 270";
bool is_rotation(std::int64_t degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// "100, 125, ... oder 500": the values of SCALE_PERCENTS as an error names them.
std::string scale_choices_text() {
    std::string text;
    for (std::size_t i = 0; i < SCALE_PERCENTS.size(); ++i) {
        if (i > 0) {
            text += i + 1 < SCALE_PERCENTS.size() ? ", " : " oder ";
        }
        text += decimal_text(SCALE_PERCENTS[i]);
    }
    return text;
}

bool is_scale(std::int64_t percent) {
    return std::find(SCALE_PERCENTS.begin(), SCALE_PERCENTS.end(), percent) != SCALE_PERCENTS.end();
}

std::string no_positions_text(const std::string& where) {
    return where + ": mindestens eine Position erwartet";
}

// A monitor stands in one place: the same id twice would leave the layout to the first. The
// index of the earlier position with the id, if any.
std::optional<std::size_t> placed_before(std::span<const LayoutPosition> earlier, std::string_view deviceid) {
    const auto found = std::find_if(earlier.begin(), earlier.end(),
                                    [&](const LayoutPosition& p) { return same_device_id(p.deviceid, deviceid); });
    return found == earlier.end() ? std::nullopt : std::optional(static_cast<std::size_t>(found - earlier.begin()));
}

std::string placed_twice_text(const std::string& element, std::size_t earlier) {
    return element + ".deviceid: dieselbe deviceid wie positions[" + decimal_text(earlier) + "]";
}

bool primary_placed(const LayoutConfig& layout) {
    return placed_before(layout.positions, layout.primary).has_value();
}

std::string primary_unplaced_text(const std::string& where) {
    return where + ".primary: keine der Positionen hat diese deviceid";
}

constexpr std::size_t MAX_NAME_CHARACTERS = 64;

// What is wrong with a layout's name, if anything (after "where: ").
std::optional<std::string> name_refusal(std::string_view name) {
    const std::size_t characters = utf8_to_code_points(name).size();
    if (characters == 0 || characters > MAX_NAME_CHARACTERS) {
        return "Zeichenkette von 1 bis 64 Zeichen erwartet, gefunden: " + decimal_text(characters) + " Zeichen";
    }
    // The name stands in menu rows and log lines, which such a character would break.
    if (holds_escaped_character(name)) {
        return "Steuerzeichen nicht erlaubt";
    }
    return std::nullopt;
}

// Two layouts of one name could not be told apart in the menu or on the command line: the index
// of an earlier layout with the name, if any.
std::optional<std::size_t> named_before(std::span<const LayoutConfig> earlier, const std::string& name) {
    const auto found = std::find_if(earlier.begin(), earlier.end(), [&](const LayoutConfig& layout) {
        return layout.name && same_device_id(*layout.name, name);
    });
    return found == earlier.end() ? std::nullopt : std::optional(static_cast<std::size_t>(found - earlier.begin()));
}

std::string named_twice_text(std::size_t index, std::size_t earlier) {
    return "layouts[" + decimal_text(index) + "].name: derselbe Name wie layouts[" + decimal_text(earlier) + "]";
}

bool any_enabled(const LayoutConfig& layout) {
    return std::any_of(layout.positions.begin(), layout.positions.end(),
                       [](const LayoutPosition& p) { return p.enabled; });
}

std::string none_enabled_text(const std::string& where) {
    return where + ".positions: mindestens eine eingeschaltete Position erwartet";
}

// The primary's position is on (the reader has made sure there is one).
bool primary_enabled(const LayoutConfig& layout) {
    const std::optional<std::size_t> at = placed_before(layout.positions, layout.primary);
    return !at || layout.positions[*at].enabled;
}

std::string primary_off_text(const std::string& where) {
    return where + ".primary: die Position mit dieser deviceid ist ausgeschaltet";
}

Failure read_refresh(const toml::node& node, const std::string& where, std::optional<std::uint16_t>& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || !is_refresh(integer->get())) {
        return mismatch(where, REFRESH_EXPECTED, node);
    }
    out = static_cast<std::uint16_t>(integer->get());
    return std::nullopt;
}

Failure read_rotation(const toml::node& node, const std::string& where, std::optional<std::uint16_t>& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || !is_rotation(integer->get())) {
        return mismatch(where, ROTATION_EXPECTED, node);
    }
    out = static_cast<std::uint16_t>(integer->get());
    return std::nullopt;
}

Failure read_scale(const toml::node& node, const std::string& where, std::optional<std::uint16_t>& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || !is_scale(integer->get())) {
        return mismatch(where, scale_choices_text(), node);
    }
    out = static_cast<std::uint16_t>(integer->get());
    return std::nullopt;
}

// Only the integers 0 and 1: the flags' "anything but 1 means no" would hide a typo here.
Failure read_hdr(const toml::node& node, const std::string& where, std::optional<bool>& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || (integer->get() != 0 && integer->get() != 1)) {
        return mismatch(where, "0 oder 1", node);
    }
    out = integer->get() == 1;
    return std::nullopt;
}

// One field of a record: its key, whether it has a default, and how its value is read. The
// order of a record's fields is also the order of its positional (array) form, which holds the
// first fields only (see POSITIONAL_*).
template <class Record>
struct Field {
    const char* key;
    bool required;
    Failure (*read)(const toml::node& node, const std::string& where, Record& out);
};

const Field<GlobalConfig> GLOBAL_FIELDS[] = {
    {"mode", false, [](const toml::node& n, const std::string& w, GlobalConfig& c) { return read_text(n, w, c.mode); }},
    {"setonstart", false,
     [](const toml::node& n, const std::string& w, GlobalConfig& c) { return read_flag(n, w, c.setonstart); }},
    {"setonchange", false,
     [](const toml::node& n, const std::string& w, GlobalConfig& c) { return read_flag(n, w, c.setonchange); }},
};

const Field<MonitorConfig> MONITOR_FIELDS[] = {
    {"deviceid", true,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_text(n, w, m.deviceid); }},
    {"setonstart", false,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_flag(n, w, m.setonstart); }},
    {"setonchange", false,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_flag(n, w, m.setonchange); }},
    {"width", true,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_pixels(n, w, m.width); }},
    {"height", true,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_pixels(n, w, m.height); }},
    {"refresh", false,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_refresh(n, w, m.refresh); }},
    {"rotation", false,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_rotation(n, w, m.rotation); }},
    {"scale", false,
     [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_scale(n, w, m.scale); }},
    {"hdr", false, [](const toml::node& n, const std::string& w, MonitorConfig& m) { return read_hdr(n, w, m.hdr); }},
};

Failure read_coordinate(const toml::node& node, const std::string& where, std::int32_t& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || integer->get() < std::numeric_limits<std::int32_t>::min() ||
        integer->get() > std::numeric_limits<std::int32_t>::max()) {
        return mismatch(where, "Ganzzahl von -2147483648 bis 2147483647", node);
    }
    out = static_cast<std::int32_t>(integer->get());
    return std::nullopt;
}

const Field<LayoutPosition> POSITION_FIELDS[] = {
    {"deviceid", true,
     [](const toml::node& n, const std::string& w, LayoutPosition& p) { return read_text(n, w, p.deviceid); }},
    {"x", true,
     [](const toml::node& n, const std::string& w, LayoutPosition& p) { return read_coordinate(n, w, p.x); }},
    {"y", true,
     [](const toml::node& n, const std::string& w, LayoutPosition& p) { return read_coordinate(n, w, p.y); }},
};

// A monitor that the layout turns off stands nowhere: its x and y may be left out.
const Field<LayoutPosition> OFF_POSITION_FIELDS[] = {
    POSITION_FIELDS[0],
    {"x", false, POSITION_FIELDS[1].read},
    {"y", false, POSITION_FIELDS[2].read},
};

Failure read_enabled(const toml::node& node, const std::string& where, bool& out) {
    const auto* integer = node.as_integer();
    if (integer == nullptr || (integer->get() != 0 && integer->get() != 1)) {
        return mismatch(where, "0 oder 1", node);
    }
    out = integer->get() == 1;
    return std::nullopt;
}

Failure read_name(const toml::node& node, const std::string& where, std::optional<std::string>& out) {
    std::string name;
    if (auto failure = read_text(node, where, name)) {
        return failure;
    }
    if (const std::optional<std::string> refusal = name_refusal(name)) {
        return Error{where + ": " + *refusal + position_text(node.source().begin)};
    }
    out = std::move(name);
    return std::nullopt;
}

Failure read_positions(const toml::node& node, const std::string& where, std::vector<LayoutPosition>& out);

const Field<LayoutConfig> LAYOUT_FIELDS[] = {
    {"name", false, [](const toml::node& n, const std::string& w, LayoutConfig& l) { return read_name(n, w, l.name); }},
    {"setonstart", false,
     [](const toml::node& n, const std::string& w, LayoutConfig& l) { return read_flag(n, w, l.setonstart); }},
    {"setonchange", false,
     [](const toml::node& n, const std::string& w, LayoutConfig& l) { return read_flag(n, w, l.setonchange); }},
    {"primary", true,
     [](const toml::node& n, const std::string& w, LayoutConfig& l) { return read_text(n, w, l.primary); }},
    {"positions", true,
     [](const toml::node& n, const std::string& w, LayoutConfig& l) { return read_positions(n, w, l.positions); }},
};

// The positional form of a monitor holds its first five fields only: refresh and rotation are
// set by name, and values after the five are ignored.
constexpr std::size_t POSITIONAL_GLOBAL_FIELDS = std::size(GLOBAL_FIELDS);
constexpr std::size_t POSITIONAL_MONITOR_FIELDS = 5;

// The names and errors of a record's fields, alike for every record (read_record).
std::string key_where(const std::string& where, const char* key) {
    return where + "." + key;
}

Error missing_key(const std::string& where, const char* key, const toml::node& node) {
    return Error{where + ": Pflichtschlüssel " + key + " fehlt" + position_text(node.source().begin)};
}

std::string element_where(const std::string& where, std::size_t index, const char* key) {
    return where + "[" + decimal_text(index) + "] (" + key + ")";
}

Error missing_element(const std::string& where, const char* key, const toml::node& node) {
    return Error{where + ": Array endet vor dem Pflichtfeld " + key + position_text(node.source().begin)};
}

// takes:  a table   { deviceid = 'X', width = 800, height = 600 }   (unknown keys ignored)
//         or array  ['X', 1, 1, 800, 600]   (the first `positional` fields in order, trailing
//         defaults may be left out, values after them ignored)
// gives:  the record, starting from its defaults
template <class Record, std::size_t N>
Failure read_record(const toml::node& node, const std::string& where, const Field<Record> (&fields)[N],
                    std::size_t positional, Record& out) {
    if (const toml::table* table = node.as_table()) {
        for (const auto& field : fields) {
            if (const toml::node* value = table->get(field.key)) {
                if (auto failure = field.read(*value, key_where(where, field.key), out)) {
                    return failure;
                }
            } else if (field.required) {
                return missing_key(where, field.key, node);
            }
        }
        return std::nullopt;
    }
    if (const toml::array* array = node.as_array()) {
        for (std::size_t i = 0; i < positional && i < N; ++i) {
            if (i < array->size()) {
                if (auto failure = fields[i].read(*array->get(i), element_where(where, i, fields[i].key), out)) {
                    return failure;
                }
            } else if (fields[i].required) {
                return missing_element(where, fields[i].key, node);
            }
        }
        return std::nullopt;
    }
    return mismatch(where, "Tabelle oder Array", node);
}

// Layouts and their positions are tables only: a form without key names would hide which number
// is x and which y.
template <class Record, std::size_t N>
Failure read_table_record(const toml::node& node, const std::string& where, const Field<Record> (&fields)[N],
                          Record& out) {
    if (node.as_table() == nullptr) {
        return mismatch(where, "Tabelle", node);
    }
    return read_record(node, where, fields, 0, out);
}

Failure read_positions(const toml::node& node, const std::string& where, std::vector<LayoutPosition>& out) {
    const toml::array* list = node.as_array();
    if (list == nullptr) {
        return mismatch(where, "Array", node);
    }
    if (list->empty()) {
        return Error{no_positions_text(where) + position_text(node.source().begin)};
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        LayoutPosition position;
        const std::string element = where + "[" + decimal_text(i) + "]";
        const toml::node& entry = *list->get(i);
        const toml::node* enabled = entry.as_table() != nullptr ? entry.as_table()->get("enabled") : nullptr;
        if (enabled != nullptr) {
            if (auto failure = read_enabled(*enabled, element + ".enabled", position.enabled)) {
                return failure;
            }
        }
        if (auto failure =
                read_table_record(entry, element, position.enabled ? POSITION_FIELDS : OFF_POSITION_FIELDS, position)) {
            return failure;
        }
        if (const std::optional<std::size_t> earlier = placed_before(out, position.deviceid)) {
            const toml::node& deviceid = *list->get(i)->as_table()->get("deviceid");
            return Error{placed_twice_text(element, *earlier) + position_text(deviceid.source().begin)};
        }
        out.push_back(std::move(position));
    }
    return std::nullopt;
}

Failure read_layout(const toml::node& node, const std::string& where, LayoutConfig& out) {
    if (auto failure = read_table_record(node, where, LAYOUT_FIELDS, out)) {
        return failure;
    }
    const toml::node& primary = *node.as_table()->get("primary");
    if (!primary_placed(out)) {
        return Error{primary_unplaced_text(where) + position_text(primary.source().begin)};
    }
    if (!any_enabled(out)) {
        const toml::node& positions = *node.as_table()->get("positions");
        return Error{none_enabled_text(where) + position_text(positions.source().begin)};
    }
    if (!primary_enabled(out)) {
        return Error{primary_off_text(where) + position_text(primary.source().begin)};
    }
    return std::nullopt;
}

Failure check_names(const toml::array& list, const std::vector<LayoutConfig>& layouts) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (!layouts[i].name) {
            continue;
        }
        if (const std::optional<std::size_t> j = named_before(std::span(layouts).first(i), *layouts[i].name)) {
            const toml::node& name = *list.get(i)->as_table()->get("name");
            return Error{named_twice_text(i, *j) + position_text(name.source().begin)};
        }
    }
    return std::nullopt;
}

Result<Config> map_document(const toml::table& root) {
    Config config;
    if (const toml::node* global = root.get("config")) {
        if (auto failure = read_record(*global, "config", GLOBAL_FIELDS, POSITIONAL_GLOBAL_FIELDS, config.config)) {
            return *failure;
        }
    }
    if (const toml::node* monitors = root.get("monitors")) {
        const toml::array* list = monitors->as_array();
        if (list == nullptr) {
            return mismatch("monitors", "Array", *monitors);
        }
        config.monitors.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            MonitorConfig monitor;
            const std::string where = "monitors[" + decimal_text(i) + "]";
            if (auto failure = read_record(*list->get(i), where, MONITOR_FIELDS, POSITIONAL_MONITOR_FIELDS, monitor)) {
                return *failure;
            }
            config.monitors.push_back(std::move(monitor));
        }
    }
    if (const toml::node* layouts = root.get("layouts")) {
        const toml::array* list = layouts->as_array();
        if (list == nullptr) {
            return mismatch("layouts", "Array", *layouts);
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            LayoutConfig layout;
            if (auto failure = read_layout(*list->get(i), "layouts[" + decimal_text(i) + "]", layout)) {
                return *failure;
            }
            config.layouts.push_back(std::move(layout));
        }
        if (auto failure = check_names(*list, config.layouts)) {
            return *failure;
        }
    }
    return config;
}

// ---- Writing --------------------------------------------------------------------------------

// A literal string keeps a device id readable (its backslashes unescaped); it is chosen only
// when it can hold the text exactly and holds no character that some reader takes for a line end
// (escaped_character_at). Every other text is a basic string with escapes.
bool fits_literal_string(std::string_view text) {
    if (text.find('\\') == std::string_view::npos || text.find("'''") != std::string_view::npos ||
        text.back() == '\'') {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (escaped_character_at(text.substr(at)) && text[at] != '\t' && text[at] != '\n') {
            return false;
        }
    }
    return true;
}

void append_basic_string(std::string& out, std::string_view text) {
    const bool multi_line = text.find('\n') != std::string_view::npos;
    out += multi_line ? "\"\"\"\n" : "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += multi_line ? "\n" : "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (const std::optional<EscapedCharacter> escape = escaped_character_at(text.substr(at))) {
                    append_unicode_escape(out, escape->code_point);
                    at += escape->length - 1;
                } else {
                    out += c;  // other UTF-8 bytes pass unchanged
                }
        }
    }
    out += multi_line ? "\"\"\"" : "\"";
}

void append_text(std::string& out, std::string_view text) {
    if (!fits_literal_string(text)) {
        append_basic_string(out, text);
    } else if (text.find('\n') != std::string_view::npos) {
        out += "'''\n";  // the line feed after the opening quotes is not part of the text
        out += text;
        out += "'''";
    } else if (text.find('\'') != std::string_view::npos) {
        out += "'''";
        out += text;
        out += "'''";
    } else {
        out += '\'';
        out += text;
        out += '\'';
    }
}

void append_key_line(std::string& out, std::string_view key, std::string_view value_text) {
    out += key;
    out += " = ";
    out += value_text;
    out += '\n';
}

void append_text_line(std::string& out, std::string_view key, std::string_view text) {
    out += key;
    out += " = ";
    append_text(out, text);
    out += '\n';
}

void append_number_line(std::string& out, std::string_view key, std::uint32_t value) {
    append_key_line(out, key, decimal_text(value));
}

// One entry: a blank line, its header and its key lines; the optional keys only when set.
void append_monitor_entry(std::string& out, const MonitorConfig& monitor) {
    out += "\n[[monitors]]\n";
    append_text_line(out, "deviceid", monitor.deviceid);
    append_number_line(out, "setonstart", monitor.setonstart);
    append_number_line(out, "setonchange", monitor.setonchange);
    append_number_line(out, "width", monitor.width);
    append_number_line(out, "height", monitor.height);
    if (monitor.refresh) {
        append_number_line(out, "refresh", *monitor.refresh);
    }
    if (monitor.rotation) {
        append_number_line(out, "rotation", *monitor.rotation);
    }
    if (monitor.scale) {
        append_number_line(out, "scale", *monitor.scale);
    }
    if (monitor.hdr) {
        append_number_line(out, "hdr", *monitor.hdr ? 1 : 0);
    }
}

// One layout: a blank line, its header and key lines, then per position a blank line, its
// header and its three key lines.
void append_layout_entry(std::string& out, const LayoutConfig& layout) {
    out += "\n[[layouts]]\n";
    if (layout.name) {
        append_text_line(out, "name", *layout.name);
    }
    append_number_line(out, "setonstart", layout.setonstart);
    append_number_line(out, "setonchange", layout.setonchange);
    append_text_line(out, "primary", layout.primary);
    for (const LayoutPosition& position : layout.positions) {
        out += "\n[[layouts.positions]]\n";
        append_text_line(out, "deviceid", position.deviceid);
        if (!position.enabled) {
            append_key_line(out, "enabled", "0");
            if (position.x == 0 && position.y == 0) {
                continue;  // a monitor that is off stands nowhere
            }
        }
        append_key_line(out, "x", decimal_text(position.x));
        append_key_line(out, "y", decimal_text(position.y));
    }
}

}  // namespace

Result<Config> parse_config(std::string_view text) {
    if (const auto too_deep = find_nesting_deeper_than(text, MAX_NESTING_DEPTH)) {
        return Error{"Verschachtelung tiefer als " + decimal_text(MAX_NESTING_DEPTH) + " Ebenen" +
                     position_text(too_deep->line, too_deep->column)};
    }
    toml::parse_result document = toml::parse(text);
    if (!document) {
        const toml::parse_error& error = document.error();
        return Error{std::string(error.description()) + position_text(error.source().begin)};
    }
    return map_document(document.table());
}

namespace {

// What the reader would refuse in the records, in its words but without a position: the first
// such value in the file's order, or nothing.
std::optional<std::string> refused_in_monitors(const std::vector<MonitorConfig>& monitors, std::size_t first) {
    for (std::size_t i = first; i < monitors.size(); ++i) {
        const MonitorConfig& monitor = monitors[i];
        const std::string where = "monitors[" + decimal_text(i) + "]";
        if (!is_valid_utf8(monitor.deviceid)) {
            return where + ".deviceid: kein gültiges UTF-8";
        }
        if (monitor.refresh && !is_refresh(*monitor.refresh)) {
            return mismatch_text(where + ".refresh", REFRESH_EXPECTED, decimal_text(*monitor.refresh));
        }
        if (monitor.rotation && !is_rotation(*monitor.rotation)) {
            return mismatch_text(where + ".rotation", ROTATION_EXPECTED, decimal_text(*monitor.rotation));
        }
        if (monitor.scale && !is_scale(*monitor.scale)) {
            return mismatch_text(where + ".scale", scale_choices_text(), decimal_text(*monitor.scale));
        }
    }
    return std::nullopt;
}

std::optional<std::string> refused_in_layouts(const std::vector<LayoutConfig>& layouts) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const LayoutConfig& layout = layouts[i];
        const std::string where = "layouts[" + decimal_text(i) + "]";
        if (layout.name) {
            if (!is_valid_utf8(*layout.name)) {
                return where + ".name: kein gültiges UTF-8";
            }
            if (const std::optional<std::string> refusal = name_refusal(*layout.name)) {
                return where + ".name: " + *refusal;
            }
            if (const auto j = named_before(std::span(layouts).first(i), *layout.name)) {
                return named_twice_text(i, *j);
            }
        }
        if (!is_valid_utf8(layout.primary)) {
            return where + ".primary: kein gültiges UTF-8";
        }
        if (layout.positions.empty()) {
            return no_positions_text(where + ".positions");
        }
        for (std::size_t j = 0; j < layout.positions.size(); ++j) {
            const std::string element = where + ".positions[" + decimal_text(j) + "]";
            const std::string& deviceid = layout.positions[j].deviceid;
            if (!is_valid_utf8(deviceid)) {
                return element + ".deviceid: kein gültiges UTF-8";
            }
            if (const auto k = placed_before(std::span(layout.positions).first(j), deviceid)) {
                return placed_twice_text(element, *k);
            }
        }
        if (!primary_placed(layout)) {
            return primary_unplaced_text(where);
        }
        if (!any_enabled(layout)) {
            return none_enabled_text(where);
        }
        if (!primary_enabled(layout)) {
            return primary_off_text(where);
        }
    }
    return std::nullopt;
}

}  // namespace

// Layout, byte for byte (LF line ends, no blank line at the start or end):
//   [config]                        <- preceded by "monitors = []" and a blank line when
//   mode = "extend"                    there are no monitors
//   setonstart = 1
//   setonchange = 1
//                                   <- per monitor: a blank line, then five key lines
//   [[monitors]]
//   deviceid = 'DISPLAY\ABC1234\5&1A2B3C4D&0&UID4352'
//   setonstart = 1
//   setonchange = 1
//   width = 1920
//   height = 1080
//   refresh = 144                   <- only when set
//   rotation = 90                   <- only when set
//   scale = 150                     <- only when set
//   hdr = 1                         <- only when set
//                                   <- per layout: a blank line, then three key lines
//   [[layouts]]
//   name = "TV"                     <- only when set
//   setonstart = 1
//   setonchange = 1
//   primary = 'DISPLAY\ABC1234\5&1A2B3C4D&0&UID4352'
//                                   <- per position: a blank line, then three key lines
//   [[layouts.positions]]
//   deviceid = 'DISPLAY\ABC1234\5&1A2B3C4D&0&UID4352'
//   enabled = 0                     <- only for a monitor the layout turns off, whose x and y
//   x = -1920                          follow only when not both 0; with its minus sign
//   y = 0
Result<std::string> render_config(const Config& config) {
    if (!is_valid_utf8(config.config.mode)) {
        return Error{"config.mode: kein gültiges UTF-8"};
    }
    if (auto refused = refused_in_monitors(config.monitors, 0)) {
        return Error{std::move(*refused)};
    }
    if (auto refused = refused_in_layouts(config.layouts)) {
        return Error{std::move(*refused)};
    }

    std::string out;
    out.reserve(64 + config.monitors.size() * 128);
    if (config.monitors.empty()) {
        out += "monitors = []\n\n";
    }
    out += "[config]\n";
    append_text_line(out, "mode", config.config.mode);
    append_number_line(out, "setonstart", config.config.setonstart);
    append_number_line(out, "setonchange", config.config.setonchange);
    for (const MonitorConfig& monitor : config.monitors) {
        append_monitor_entry(out, monitor);
    }
    for (const LayoutConfig& layout : config.layouts) {
        append_layout_entry(out, layout);
    }
    return out;
}

Result<std::string> render_monitor_entries(const std::vector<MonitorConfig>& monitors, std::size_t first) {
    if (auto refused = refused_in_monitors(monitors, first)) {
        return Error{std::move(*refused)};
    }
    std::string out;
    for (std::size_t i = first; i < monitors.size(); ++i) {
        append_monitor_entry(out, monitors[i]);
    }
    return out;
}

}  // namespace veyra

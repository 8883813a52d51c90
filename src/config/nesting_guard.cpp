#include "config/nesting_guard.hpp"

#include <vector>

namespace veyra {
namespace {

// The end of the string that starts at text[pos] (a ' or "). An unterminated one ends at the
// line end (single-line) or the end of the text (multi-line), where the parser fails anyway.
std::size_t skip_string(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    const bool escapes = quote == '"';
    const std::string_view triple = escapes ? "\"\"\"" : "'''";
    if (text.compare(pos, 3, triple) == 0) {
        for (std::size_t i = pos + 3; i < text.size();) {
            if (escapes && text[i] == '\\') {
                i += 2;
            } else if (text.compare(i, 3, triple) == 0) {
                i += 3;
                // One or two quotes right before the closing three belong to the text.
                for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) {
                    ++i;
                }
                return i;
            } else {
                ++i;
            }
        }
        return text.size();
    }
    std::size_t i = pos + 1;
    while (i < text.size() && text[i] != '\n') {
        if (escapes && text[i] == '\\') {
            i += 2;
        } else if (text[i] == quote) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return i < text.size() ? i : text.size();
}

TextPosition position_of(std::string_view text, std::size_t offset) {
    std::size_t line_start = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        line_start = 3;  // the parser does not count the byte-order mark
    }
    TextPosition position{1, 1};
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            line_start = i + 1;
        }
    }
    for (std::size_t i = line_start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
            ++position.column;  // count UTF-8 lead bytes only
        }
    }
    return position;
}

struct Container {
    bool is_array;
    std::size_t depth;          // of the array or inline table itself
    bool in_key = true;         // inline table: before the '=' of the current entry
    std::size_t key_parts = 1;  // inline table: parts of the current entry's dotted key
};

// Where a top-level line is, outside any array or inline table.
enum class Line { Start, Header, Key, Value, Rest };

// A header's table is one deeper for each part, and one more for each earlier part that names
// an array of tables ("[a.b]" after "[[a]]" goes into a's last element); which parts do is not
// tracked, so all but the last are counted so. "[[...]]" adds its element table.
std::size_t header_depth(std::size_t parts, bool array_header) {
    return 2 * parts - 1 + (array_header ? 1 : 0);
}

}  // namespace

std::optional<TextPosition> find_nesting_deeper_than(std::string_view text, std::size_t limit) {
    std::vector<Container> open;
    Line line = Line::Start;
    std::size_t table_depth = 0;  // of the table that the current top-level keys go into
    std::size_t parts = 1;        // of the header or top-level key being read
    bool array_header = false;    // "[[...]]"
    std::size_t value_depth = 0;  // of the node defined by the top-level key before '='

    // The parser skips a byte-order mark; after it, the first line starts.
    const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (std::size_t pos = start; pos < text.size();) {
        const char c = text[pos];
        if (open.empty() && line == Line::Start) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos;
                continue;
            }
            if (c == '[') {
                array_header = text.compare(pos, 2, "[[") == 0;
                pos += array_header ? 2 : 1;
                parts = 1;
                line = Line::Header;
                continue;
            }
            if (c != '#') {
                line = Line::Key;
                parts = 1;
            }
        }
        if (c == '#') {
            pos = text.find('\n', pos);  // the line feed is read next, as a line end
            if (pos == std::string_view::npos) {
                break;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            pos = skip_string(text, pos);
            continue;
        }

        std::optional<Container> opened;
        if (!open.empty()) {
            Container& inner = open.back();
            if (c == '[' || c == '{') {
                if (inner.is_array) {
                    opened = Container{c == '[', inner.depth + 1};
                } else if (!inner.in_key) {
                    opened = Container{c == '[', inner.depth + inner.key_parts};
                }
            } else if (c == ']' || c == '}') {
                open.pop_back();
            } else if (!inner.is_array) {
                if (c == '.' && inner.in_key) {
                    ++inner.key_parts;
                    if (inner.depth + inner.key_parts > limit) {
                        return position_of(text, pos);
                    }
                } else if (c == '=') {
                    inner.in_key = false;
                    if (inner.depth + inner.key_parts > limit) {
                        return position_of(text, pos);
                    }
                } else if (c == ',') {
                    inner.in_key = true;
                    inner.key_parts = 1;
                }
            }
        } else if (c == '\n') {
            line = Line::Start;
        } else if (line == Line::Header) {
            if (c == '.') {
                ++parts;
                if (header_depth(parts, array_header) > limit) {
                    return position_of(text, pos);
                }
            } else if (c == ']') {
                table_depth = header_depth(parts, array_header);
                if (table_depth > limit) {
                    return position_of(text, pos);
                }
                line = Line::Rest;
            }
        } else if (line == Line::Key) {
            if (c == '.') {
                ++parts;
                if (table_depth + parts > limit) {
                    return position_of(text, pos);
                }
            } else if (c == '=') {
                value_depth = table_depth + parts;
                if (value_depth > limit) {
                    return position_of(text, pos);
                }
                line = Line::Value;
            }
        } else if (line == Line::Value && (c == '[' || c == '{')) {
            opened = Container{c == '[', value_depth};
        }

        if (opened) {
            if (opened->depth > limit) {
                return position_of(text, pos);
            }
            open.push_back(*opened);
        }
        ++pos;
    }
    return std::nullopt;
}

}  // namespace veyra

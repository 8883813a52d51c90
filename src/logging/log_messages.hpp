/*
 * Keeps the wording of the log in two macro lists, one for whole lines and one for the error texts
 * set into them. Each list is expanded twice: first into named constants in log_text, then into an
 * array that holds the same entries in list order, so an entry added to a list reaches both
 * without further edits. Code picks a constant by name and supplies the values; fill makes a
 * finished error text from a detail, and log_message makes the finished line, escaping the values
 * on the way. A filled detail is therefore meant to enter log_message as one of its values.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace veyra {

// A text of the log, byte for byte; each "{}" in it is filled with one value, in order.
struct LineText {
    // The view does not own its characters; the constants below point at string literals, which
    // live as long as the program, so a LineText can be copied freely. The number of "{}" has to
    // match what the callers pass, because filling simply runs through the pattern: with a value
    // too few the last "{}" stays in the line, with one too many the extra value is dropped.
    // NEW_MONITOR, for example, has three places, and the values "A", "1920" and "1080" give "A
    // (1920x1080)" in its middle.
    std::string_view pattern;  // a whole line
};
// Has the same shape as LineText but is a type of its own, so the compiler keeps the two apart:
// log_message takes a LineText and fill takes a DetailText. Passing a detail constant where a
// whole line is expected, or a line where a detail is expected, does not compile.
struct DetailText {
    // Only the pair "{}" has a meaning in a pattern. A percent sign is plain text, as in "{} %",
    // and so are single braces, parentheses and quotes. There is no way to write a literal "{}"
    // ahead of a place that is to be filled, because the first pair found takes the next value.
    // The order of the places thus fixes the order of the arguments, and rewording a text so that
    // two places swap means swapping the values at its callers too.
    std::string_view pattern;  // an error text that fills a line's "{}"
};

// Every line veyra can write to its log, in the order a run can meet them. The user guide's
// table of log lines is checked against this list.
#define VEYRA_LOG_LINES(LINE)                                                                                 \
    LINE(AUTOSTART_CONFLICT, "--autostart-on und --autostart-off schließen sich aus")                         \
    LINE(LAYOUT_NAME_MISSING, "--layout braucht einen Namen")                                                 \
    LINE(AUTOSTART_WRITTEN, "Autostart eingerichtet: {}")                                                     \
    LINE(AUTOSTART_NOT_WRITTEN, "Konnte Autostart nicht einrichten: {}")                                      \
    LINE(AUTOSTART_REMOVED, "Autostart entfernt: {}")                                                         \
    LINE(AUTOSTART_ABSENT, "Autostart war nicht eingerichtet: {}")                                            \
    LINE(AUTOSTART_NOT_REMOVED, "Konnte Autostart nicht entfernen: {}")                                       \
    LINE(NO_INSTANCE, "Keine laufende Instanz von veyra gefunden")                                            \
    LINE(INSTANCE_NOT_ENDED, "Laufende Instanz von veyra hat sich nicht beendet")                             \
    LINE(ALREADY_RUNNING, "Es läuft bereits eine Instanz von veyra, beende mich selbst")                      \
    LINE(UNGUARDED, "Konnte Einzelinstanz-Sperre nicht anlegen: {}, laufe ohne")                              \
    LINE(CONFIG_NOT_FOUND, "Keine config.toml gefunden unter {}, erstelle neue Konfiguration")                \
    LINE(CONFIG_NOT_PARSED, "Fehler beim Parsen von config.toml ({}), verwende Standard-Konfiguration")       \
    LINE(NO_LAYOUT_NAMED, "Keine Anordnung namens '{}'")                                                      \
    LINE(LAYOUT_DOES_NOT_FIT, "Anordnung '{}' passt nicht zu den angeschlossenen Monitoren")                  \
    LINE(STARTED, "veyra gestartet")                                                                          \
    LINE(APPLYING, "Wende Konfiguration an (Auslöser: {})")                                                   \
    LINE(BUFFER_SIZES_FAILED, "GetDisplayConfigBufferSizes fehlgeschlagen: {}")                               \
    LINE(QUERY_FAILED, "QueryDisplayConfig fehlgeschlagen: {}")                                               \
    LINE(TARGET_NAME_FAILED, "DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: {}")                    \
    LINE(SOURCE_NAME_FAILED, "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: {}")                    \
    LINE(MONITORS_DETECTED, "{} aktive Monitor(e) erkannt")                                                   \
    LINE(NEW_MONITOR, "Neuer Monitor erkannt: {} ({}x{}) - füge Standard-Eintrag hinzu")                      \
    LINE(FOLDER_NOT_CREATED, "Konnte Konfigurationsverzeichnis {} nicht anlegen: {}")                         \
    LINE(CONFIG_NOT_RENDERED, "Konnte Konfiguration nicht serialisieren: {}")                                 \
    LINE(CONFIG_UNREADABLE_LEFT, "Konnte config.toml nicht lesen und lasse sie unverändert: {}")              \
    LINE(COPY_EXISTS, "config.toml ist bereits gesichert als {}")                                             \
    LINE(BROKEN_KEPT, "Fehlerhafte config.toml gesichert als {}")                                             \
    LINE(BROKEN_NOT_KEPT, "Konnte fehlerhafte config.toml nicht sichern: {}")                                 \
    LINE(EXTERNAL_KEPT, "Außerhalb von veyra geänderte config.toml gesichert als {}")                         \
    LINE(EXTERNAL_NOT_KEPT, "Konnte außerhalb von veyra geänderte config.toml nicht sichern: {}")             \
    LINE(BROKEN_DISPLACED_NOT_KEPT, "Konnte fehlerhafte config.toml nicht sichern, sie bleibt unter {}: {}")  \
    LINE(EXTERNAL_DISPLACED_NOT_KEPT,                                                                         \
         "Konnte außerhalb von veyra geänderte config.toml nicht sichern, sie bleibt unter {}: {}")           \
    LINE(PREVIOUS_KEPT, "Vorherige config.toml gesichert als {}")                                             \
    LINE(PREVIOUS_NOT_KEPT, "Konnte vorherige config.toml nicht sichern: {}")                                 \
    LINE(CONFIG_NOT_WRITTEN, "Konnte config.toml nicht schreiben: {}")                                        \
    LINE(TOPOLOGY_SET, "Topologie '{}' erfolgreich gesetzt")                                                  \
    LINE(TOPOLOGY_FAILED, "Fehler beim Setzen der Topologie: {}")                                             \
    LINE(MONITOR_TURNED_ON, "Monitor {} eingeschaltet")                                                       \
    LINE(MONITOR_TURNED_OFF, "Monitor {} ausgeschaltet")                                                      \
    LINE(POWER_FAILED, "Fehler beim Ein-/Ausschalten der Monitore: {}")                                       \
    LINE(JOINT_CHANGE_FAILED,                                                                                 \
         "SetDisplayConfig (Auflösung+Skalierung, {} Monitor(e)) fehlgeschlagen: {}, falle pro Monitor auf " \
         "ChangeDisplaySettingsExW zurück")                                                                   \
    LINE(JOINT_CHANGE_NOT_MADE,                                                                               \
         "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber {} läuft mit {} statt {}, "          \
         "falle auf ChangeDisplaySettingsExW zurück")                                                         \
    LINE(RESOLUTION_SET, "Auflösung für {} auf {} gesetzt")                                                   \
    LINE(RESOLUTION_FAILED, "Fehler beim Setzen der Auflösung für {}: {}")                                    \
    LINE(NO_RESULT, "Kein Ergebnis für {} erhalten")                                                          \
    LINE(LAYOUT_NOT_MADE,                                                                                     \
         "Anordnung nicht wie gewünscht: {} steht bei ({}, {}) statt ({}, {}), falle auf "                   \
         "ChangeDisplaySettingsExW zurück")                                                                   \
    LINE(LAYOUT_SET, "Anordnung für {} Monitor(e) gesetzt, Hauptbildschirm {}")                               \
    LINE(LAYOUT_FAILED, "Fehler beim Setzen der Anordnung: {}")                                               \
    LINE(NO_LAYOUT, "Keine gespeicherte Anordnung für diese {} Monitor(e)")                                   \
    LINE(SCALE_SET, "Skalierung für {} auf {} % gesetzt")                                                     \
    LINE(SCALE_FAILED, "Fehler beim Setzen der Skalierung für {}: {}")                                        \
    LINE(HDR_ON, "HDR für {} eingeschaltet")                                                                  \
    LINE(HDR_OFF, "HDR für {} ausgeschaltet")                                                                 \
    LINE(HDR_FAILED, "Fehler beim Setzen von HDR für {}: {}")                                                 \
    LINE(WATCHER_NOT_CREATED, "Konnte Überwachungsfenster nicht erstellen: {}")                               \
    LINE(NOTIFICATIONS_REGISTERED, "Geräteänderungs-Benachrichtigungen registriert")                          \
    LINE(NOTIFICATIONS_FAILED, "RegisterDeviceNotificationW fehlgeschlagen")                                  \
    LINE(MONITORS_CHANGED, "Monitor-Konfigurationsänderung erkannt (Plug & Play), starte Debounce-Timer")     \
    LINE(RESUMED, "Fortsetzen nach Energiesparmodus erkannt, starte Debounce-Timer")                          \
    LINE(TRAY_CREATED, "Tray-Icon erstellt")                                                                  \
    LINE(TRAY_NOT_CREATED, "Konnte Tray-Icon nicht erstellen: {}")                                            \
    LINE(APPLY_CHOSEN, "Tray: 'Jetzt anwenden' ausgewählt - lade Konfiguration neu und wende sie an")         \
    LINE(SAVE_CURRENT_CHOSEN, "Tray: 'Aktuelle Anordnung übernehmen' ausgewählt")                             \
    LINE(SAVE_CURRENT_REQUESTED, "Aktuelle Anordnung übernehmen angefordert")                                 \
    LINE(CAPTURE_NO_MONITOR, "Konnte aktuelle Anordnung nicht übernehmen: kein aktiver Monitor")              \
    LINE(LAYOUT_CAPTURED, "Aktuelle Anordnung von {} Monitor(e) übernommen")                                  \
    LINE(LAYOUT_CHOSEN, "Tray: Anordnung '{}' ausgewählt")                                                    \
    LINE(LAYOUT_REQUESTED, "Anordnung '{}' angefordert")                                                      \
    LINE(EDIT_CONFIG_CHOSEN, "Tray: 'Konfiguration bearbeiten' ausgewählt")                                   \
    LINE(SHOW_LOG_CHOSEN, "Tray: 'Protokoll anzeigen' ausgewählt")                                            \
    LINE(NOT_OPENED, "Konnte {} nicht öffnen: {}")                                                            \
    LINE(AUTOSTART_CHOSEN, "Tray: 'Mit Windows starten' ausgewählt")                                          \
    LINE(QUIT_CHOSEN, "Tray: 'Beenden' ausgewählt")                                                           \
    LINE(QUIT_REQUESTED, "Beenden von außen angefordert")                                                     \
    LINE(ENDED, "veyra beendet")

// The error texts that lower steps build for those lines.
#define VEYRA_LOG_DETAILS(DETAIL)                                                                          \
    DETAIL(TOPOLOGY_CALL_FAILED, "SetDisplayConfig ({}) fehlgeschlagen: {}")                               \
    DETAIL(POWER_CALL_FAILED, "SetDisplayConfig (Monitore ein/aus) fehlgeschlagen: {}")                    \
    DETAIL(POWER_NO_SOURCE, "Kein freier Source für {}")                                                   \
    DETAIL(STILL_ON, "{} ist weiterhin eingeschaltet")                                                     \
    DETAIL(STILL_OFF, "{} ist weiterhin ausgeschaltet")                                                    \
    DETAIL(OUTCOME_QUERY_FAILED, "QueryDisplayConfig fehlgeschlagen")                                      \
    DETAIL(OUTCOME_NOT_ACTIVE, "Monitor derzeit nicht aktiv/angeschlossen")                                \
    DETAIL(OUTCOME_NO_SOURCE_MODE, "Kein gültiger Source-Mode")                                            \
    DETAIL(CURRENT_MODE_FAILED, "EnumDisplaySettingsExW fehlgeschlagen für {}")                            \
    DETAIL(CHANGE_SETTINGS_FAILED, "ChangeDisplaySettingsExW für {} auf {} fehlgeschlagen: {}")            \
    DETAIL(OUTCOME_OTHER_MODE, "läuft mit {} statt {}")                                                    \
    DETAIL(POSITION_CHANGE_FAILED, "ChangeDisplaySettingsExW für {} auf ({}, {}) fehlgeschlagen: {}")      \
    DETAIL(POSITIONS_NOT_COMMITTED, "ChangeDisplaySettingsExW (Positionen übernehmen) fehlgeschlagen: {}") \
    DETAIL(OUTCOME_OTHER_POSITION, "{} steht bei ({}, {}) statt ({}, {})")                                 \
    DETAIL(POSITION_OUT_OF_RANGE, "Position von {} liegt außerhalb des Koordinatenbereichs")               \
    DETAIL(LAYOUT_OVERLAP, "{} überlappt {}")                                                              \
    DETAIL(LAYOUT_DETACHED, "{} berührt keinen anderen Monitor")                                           \
    DETAIL(LAYOUT_SPLIT, "zwischen {} und {} liegt eine Lücke")                                            \
    DETAIL(DEVICE_INFO_GET_FAILED, "DisplayConfigGetDeviceInfo ({}) fehlgeschlagen: {}")                   \
    DETAIL(DEVICE_INFO_SET_FAILED, "DisplayConfigSetDeviceInfo ({}) fehlgeschlagen: {}")                   \
    DETAIL(SET_DEVICE_INFO_MISSING, "DisplayConfigSetDeviceInfo nicht vorhanden")                          \
    DETAIL(SCALE_NOT_POSSIBLE, "{} % ist für diesen Monitor nicht möglich (möglich: {} bis {} %)")         \
    DETAIL(SCALE_STEPS_UNUSABLE,                                                                           \
           "Windows meldet Skalierungsstufen außerhalb der Tabelle (Minimum {}, aktuell {}, Maximum {})")  \
    DETAIL(OUTCOME_OTHER_SCALE, "läuft mit {} % statt {} %")                                               \
    DETAIL(HDR_UNSUPPORTED, "Monitor unterstützt kein HDR")                                                \
    DETAIL(OUTCOME_OTHER_HDR, "HDR ist nach dem Setzen {}")                                                \
    DETAIL(ICON_RESOURCE_FAILED, "Icon-Ressource: {}")                                                     \
    DETAIL(TRAY_ICON_FAILED, "Infobereich-Symbol: {}")                                                     \
    DETAIL(CALL_FAILED_WITHOUT_CODE, "{} fehlgeschlagen ohne Fehlercode")

namespace log_text {
// Turns one list entry into one constant: QUIT_REQUESTED becomes a LineText named
// log_text::QUIT_REQUESTED that holds its text. A text split over several literals, as in
// JOINT_CHANGE_FAILED, still arrives as one macro argument, because no comma stands between the
// literals, and the compiler then joins them. Commas inside the quotes do not separate arguments
// either. The constants are inline so that all source files including this header share one object
// for each name.
#define VEYRA_DEFINE_LINE(name, text) inline constexpr LineText name{text};
// Does the same for the details. Both kinds of constant land in the namespace log_text, so a name
// may be used only once across the two lists; a detail named like a line would be a redefinition
// and stop the build.
#define VEYRA_DEFINE_DETAIL(name, text) inline constexpr DetailText name{text};
// No semicolon follows the list because each expanded entry ends with its own. The constants have
// to be defined before the arrays further down, which refer to them by name. The two helper macros
// are removed right afterwards, while the lists themselves stay defined for the second expansion
// and for files that include this header.
VEYRA_LOG_LINES(VEYRA_DEFINE_LINE)
VEYRA_LOG_DETAILS(VEYRA_DEFINE_DETAIL)
#undef VEYRA_DEFINE_LINE
#undef VEYRA_DEFINE_DETAIL
}  // namespace log_text

// Keeps only the name of an entry and ignores its text, which is why one macro can serve both
// lists. Each entry expands to the qualified name and a comma; the comma left after the last entry
// is allowed in a braced initializer.
#define VEYRA_LIST_TEXT(name, text) log_text::name,
// The array's length follows from the list, so there is no count to keep in step. Its elements are
// copies of the constants: an element's pattern shows the same characters as the constant, but the
// element itself has a different address, so entries should be matched by pattern and not by
// pointer.
inline constexpr LineText ALL_LOG_LINES[] = {VEYRA_LOG_LINES(VEYRA_LIST_TEXT)};
// Built from the detail list in the same way and also in list order. The entries are the unfilled
// patterns, so a search for one of them in a finished text has to allow for values where the "{}"
// stand.
inline constexpr DetailText ALL_LOG_DETAILS[] = {VEYRA_LOG_DETAILS(VEYRA_LIST_TEXT)};
#undef VEYRA_LIST_TEXT

// The pattern with its "{}" filled by the values in order; a "{}" without a value stays.
std::string fill_pattern(std::string_view pattern, std::initializer_list<std::string_view> values);

// Builds an error text that owns its characters, so the viewed values need to live only until the
// call returns. SCALE_NOT_POSSIBLE with "300", "100" and "225" gives "300 % ist für diesen Monitor
// nicht möglich (möglich: 100 bis 225 %)". The default of no values suits details without a place,
// such as HDR_UNSUPPORTED.
inline std::string fill(const DetailText& text, std::initializer_list<std::string_view> values = {}) {
    // The values go in unescaped. A newline in one of them is still a real newline in the result,
    // and it becomes \n when the whole text is given to log_message or log_value. Writing the
    // result to the log by a way that skips both would let that newline split the line.
    return fill_pattern(text.pattern, values);
}

// A value as a line of the log shows it. A control character (U+0000 to U+001F, U+007F to
// U+009F) or U+2028 / U+2029 would end the line early for some reader or forge one of its own: in
// a value that holds one, each is written as \n, \r, \t or \uXXXX (0000 to 001F, 007F to 009F,
// 2028, 2029), and each backslash that a reader would otherwise take for the start of an escape
// (one followed by a backslash, n, r, t, such a uXXXX or such a character) as \\, so that the value
// can be read back exactly. A value without any of these characters is written as it is.
std::string log_value(std::string_view value);

// The line with its "{}" filled by the values in order, each as log_value shows it; the line's
// own text is taken as it is.
std::string log_message(const LineText& text, std::initializer_list<std::string_view> values);

}  // namespace veyra

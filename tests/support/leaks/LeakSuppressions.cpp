// fontconfig, pango and glib keep process-wide caches until exit; so do
// libatspi and libdbus (the accessibility bus connection, its object cache and
// the pending calls of requests that ran out of time). They are not leaks of
// ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\nleak:libatspi\nleak:libdbus-1\nleak:libgio\n";
}

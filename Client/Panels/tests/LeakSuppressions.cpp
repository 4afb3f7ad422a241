// The font configuration library keeps its caches until the process ends; the leak checker
// of the sanitizer build is told so, and reports only our own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

// The sanitizer's check of an object's dynamic type, turned off for a
// program run at its open-file limit (preloaded into that program alone,
// after the AddressSanitizer runtime) and for a test that takes every
// descriptor (linked into that test's program). The check looks at the object's
// type table through a pipe, to learn whether the memory can be read; a
// process whose descriptors are all taken can make no pipe, and the check
// then takes every object it looks at for one of another type and ends the
// process. Every other check of the sanitizers stays on.
extern "C" {

#define VISIBLE __attribute__((visibility("default")))
VISIBLE void __ubsan_handle_dynamic_type_cache_miss(void*, void*, void*) {}
VISIBLE void __ubsan_handle_dynamic_type_cache_miss_abort(void*, void*, void*) {}

}  // extern "C"

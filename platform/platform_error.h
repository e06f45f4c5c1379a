#pragma once
// One error convention for every adapter in platform/: a call returns 1 on
// success and 0 on failure, and on failure leaves a one-line reason that the
// caller can print, as SDL_GetError and stbi_failure_reason do. The reason is
// kept per thread, so a writer thread's failure never overwrites the main
// thread's.

// Records the reason for the failure being returned (printf format, one line,
// truncated at 511 bytes). Returns 0, so an adapter can `return platform_fail(...)`.
int platform_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The reason left by the last failed platform call on this thread; "" if none.
const char* platform_error();

// Forgets the last reason (for callers that test for a fresh one).
void platform_clear_error();

// The interface's calling conventions.
//
// On 32-bit Windows, hosts of the 2.5 interface call the non-variadic
// virtual operations and the module's entry as __stdcall, and the
// registered functions (ApplyFunc) and the variadic operations as __cdecl.
// Destructors keep the compiler's own convention, as the hosts declare them.
// Everywhere else a platform has one convention and these say nothing.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define INTERFACE_CALL __stdcall
#define INTERFACE_CDECL __cdecl
#else
#define INTERFACE_CALL
#define INTERFACE_CDECL
#endif

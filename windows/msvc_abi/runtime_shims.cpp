// The pieces of a C++ runtime that code compiled for the Microsoft ABI
// refers to and msvcrt.dll does not export; everything else comes from
// msvcrt.dll itself (msvcrt-*.def). Nothing here needs initialising, so a
// module linked with these runs no code of its own when it is loaded.

#include <cstddef>
#include <cstdlib>
#include <new>

// The compiler's type descriptors (those of the module's polymorphic
// classes, used by dynamic_cast and exception matching) point at this as
// their vtable. The descriptors are static and never destroyed, so the one
// slot, the deleting destructor, is never called.
struct TypeInfoVtable {
  void (*deleting_destructor)();
};

namespace {

[[noreturn]] void TypeDescriptorDestroyed() { std::abort(); }

}  // namespace

extern "C" {

extern const TypeInfoVtable type_info_vtable __asm__("??_7type_info@@6B@");
const TypeInfoVtable type_info_vtable = {&TypeDescriptorDestroyed};

// Objects that use floating point refer to this; the linker only needs it defined.
int _fltused = 0;

// Called where an exception would leave a noexcept function.
[[noreturn]] void __std_terminate() { std::abort(); }

// MinGW-w64's <math.h> calls hypot; msvcrt.dll has it as _hypot.
double _hypot(double x, double y);
double hypot(double x, double y) { return _hypot(x, y); }

}  // extern "C"

// The nothrow allocation functions and the deallocation functions, on
// msvcrt.dll's malloc and free. msvcrt.dll's own operator new, where a
// program imports it, allocates with malloc too, so these free its memory.
const std::nothrow_t std::nothrow{};

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

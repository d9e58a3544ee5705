// What the own host needs of a C and C++ runtime beyond the module's
// (windows/msvc_abi/runtime_shims.cpp) and msvcrt.dll: the program's start,
// and the few pieces of the C++ library that its headers leave to the
// compiled library. std::string and the allocators are compiled here from
// the headers; the exception classes keep their message in a plain heap
// copy.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// --- The program's start ----------------------------------------------------

extern "C" {

struct MainArgsStartup {
  int new_mode;
};
// msvcrt.dll's split of the command line into main's arguments.
int __getmainargs(int* argc, char*** argv, char*** envp, int expand_wildcards, MainArgsStartup* startup);

// The threads switch that libstdc++'s Windows thread layer reads: set, so
// that reference counts are always counted atomically.
int _CRT_MT = 1;

}  // extern "C"

int main(int argc, char** argv);

namespace {

// The compiler puts a pointer to each dynamic initializer of a unit into
// .CRT$XCU; the linker sorts the .CRT$XC* pieces by name, so these two
// bound them.
using Initializer = void (*)();
__attribute__((section(".CRT$XCA"), used)) const Initializer first_initializer = nullptr;
__attribute__((section(".CRT$XCZ"), used)) const Initializer last_initializer = nullptr;

void RunInitializers() {
  // Read back through volatile, so that the compiler draws no conclusion
  // from their being two separate objects.
  const Initializer* volatile begin = &first_initializer;
  const Initializer* volatile end = &last_initializer;
  for (const Initializer* it = begin + 1; it < end; ++it)
    if (*it) (*it)();
}

}  // namespace

// The console program's entry: no C runtime start-up of its own, so the
// arguments come from msvcrt.dll and exit() runs what atexit registered.
extern "C" void mainCRTStartup() {
  int argc = 0;
  char** argv = nullptr;
  char** envp = nullptr;
  MainArgsStartup startup{0};
  if (__getmainargs(&argc, &argv, &envp, 0, &startup) < 0) std::exit(1);
  RunInitializers();
  std::exit(main(argc, argv));
}

// --- The C++ library's compiled pieces ----------------------------------------

// The headers declare these classes' members extern (the compiled library
// would hold them); these are the instantiations the program links.
template class std::allocator<char>;
template class std::allocator<wchar_t>;
template class std::basic_string<char>;

namespace {

const char kEmpty[] = "";

const char* CopyOf(const char* text, std::size_t length) noexcept {
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return kEmpty;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void Free(const char* text) noexcept {
  if (text != kEmpty) std::free(const_cast<char*>(text));
}

}  // namespace

namespace std {

// The message holder of the exception classes.
__cow_string::__cow_string() : _M_p(kEmpty) {}
__cow_string::__cow_string(const std::string& s) : _M_p(CopyOf(s.data(), s.size())) {}
__cow_string::__cow_string(const char* s, size_t n) : _M_p(CopyOf(s, n)) {}
__cow_string::__cow_string(const __cow_string& other) noexcept : _M_p(CopyOf(other._M_p, strlen(other._M_p))) {}
__cow_string::__cow_string(__cow_string&& other) noexcept : _M_p(other._M_p) { other._M_p = kEmpty; }
__cow_string& __cow_string::operator=(const __cow_string& other) noexcept {
  if (this != &other) {
    Free(_M_p);
    _M_p = CopyOf(other._M_p, strlen(other._M_p));
  }
  return *this;
}
__cow_string& __cow_string::operator=(__cow_string&& other) noexcept {
  const char* const mine = _M_p;
  _M_p = other._M_p;
  other._M_p = mine;
  return *this;
}
__cow_string::~__cow_string() { Free(_M_p); }

exception::~exception() noexcept {}
const char* exception::what() const noexcept { return "std::exception"; }

runtime_error::runtime_error(const string& message) : _M_msg(message) {}
runtime_error::runtime_error(const char* message) : _M_msg(message, strlen(message)) {}
runtime_error::runtime_error(const runtime_error& other) noexcept : exception(other), _M_msg(other._M_msg) {}
runtime_error::runtime_error(runtime_error&& other) noexcept : exception(other), _M_msg(std::move(other._M_msg)) {}
runtime_error& runtime_error::operator=(const runtime_error& other) noexcept {
  _M_msg = other._M_msg;
  return *this;
}
runtime_error& runtime_error::operator=(runtime_error&& other) noexcept {
  _M_msg = std::move(other._M_msg);
  return *this;
}
runtime_error::~runtime_error() noexcept {}
const char* runtime_error::what() const noexcept { return _M_msg._M_p; }

// The containers' failures, raised as the host's other errors are: as a
// runtime_error with the library's message.
void __throw_bad_alloc() { throw runtime_error("out of memory"); }
void __throw_bad_array_new_length() { throw runtime_error("array too long to allocate"); }
void __throw_length_error(const char* message) { throw runtime_error(message); }
void __throw_logic_error(const char* message) { throw runtime_error(message); }
void __throw_out_of_range_fmt(const char* format, ...) { throw runtime_error(format); }

}  // namespace std

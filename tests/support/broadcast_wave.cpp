/*
 * Reads a whole WAV file into memory, inserts a 602-byte bext chunk right behind the 12-byte RIFF
 * header, and writes the result over the same path.
 */
#include "tests/support/broadcast_wave.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {
namespace {

void PutLittleEndian(std::string& bytes, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

void AddTimeReference(const std::string& path, uint64_t samples) {
  std::ifstream in(path, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error(path + ": not a WAV file");
  // Description, originator, its reference, date and time; the time
  // reference; version 1; the UMID and the reserved bytes left zero.
  constexpr size_t kBextSize = 256 + 32 + 32 + 10 + 8 + 8 + 2 + 64 + 190;
  // The 4 added bytes are the chunk's size field, so the body starts at 8 and the offsets below
  // count from there.
  std::string bext = "bext" + std::string(4 + kBextSize, '\0');
  PutLittleEndian(bext, 4, kBextSize, 4);
  PutLittleEndian(bext, 8 + 338, samples, 8);
  PutLittleEndian(bext, 8 + 346, 1, 2);
  wav.insert(12, bext);
  // Comes after the insertion: the RIFF size counts what follows its own first 8 bytes, the new
  // chunk included.
  PutLittleEndian(wav, 4, wav.size() - 8, 4);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << wav;
}

}  // namespace testing_support

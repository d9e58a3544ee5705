// Index cache entries that must not be trusted: damaged ones, another
// file's, and those of a file changed since (in place or by another file
// put in its place) with its size and modification time set back. Each is
// made anew from the file: the render is the one made with no cache at
// all, and no partial file is left anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each entry of a cache folder and what it holds.
std::map<std::string, std::string> Entries(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    entries[entry.path().filename().string()] = Contents(entry.path().string());
  return entries;
}

// Files whose names say they were left half-written.
std::vector<std::string> PartialFiles(const std::vector<std::string>& folders) {
  std::vector<std::string> partial;
  for (const std::string& folder : folders)
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().filename().string().find(".part") != std::string::npos) partial.push_back(entry.path());
  return partial;
}

// The command run with its indexes kept in `cache`.
CommandResult RunWithCache(const std::string& cache, const std::vector<std::string>& args) {
  EXPECT_EQ(setenv("XDG_CACHE_HOME", cache.c_str(), 1), 0);
  CommandResult result = RunVarnello(args);
  unsetenv("XDG_CACHE_HOME");
  return result;
}

// Where an entry's FFMS2 index starts, by the layout of index/index_entry.h: a 64-byte header
// whose bytes 20-23 give the identity's length, then the identity, then
// FFMS2's index.
size_t PayloadStart(const std::string& entry) {
  if (entry.size() < 64) return entry.size();
  uint32_t identity = 0;
  for (int i = 0; i < 4; ++i) identity |= static_cast<uint32_t>(static_cast<unsigned char>(entry[20 + i])) << (8 * i);
  return 64 + identity;
}

std::string Flipped(std::string entry, size_t at) {
  entry[at] = static_cast<char>(entry[at] ^ 0x5a);
  return entry;
}

struct Damage {
  const char* name;
  std::function<std::string(const std::string& entry, const std::string& another)> apply;
};

TEST(IndexCacheDamage, AnEntryThatFailsAnyCheckIsMadeAnewAndTheRenderIsTheSame) {
  MediaFolder media, cache, no_cache;
  testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 100);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 100);
  testing_support::WriteSpeechWav(media.Path("speech.wav"),
                                  {{0.8, true}, {0.8, false}, {0.8, true}, {0.8, false}, {0.8, true}}, 4);
  const std::string out = media.Path("out.y4m");
  const std::vector<std::string> render = {"render", media.Path("cam1.mkv"), media.Path("cam2.mkv"), "-c",
                                           media.Path("speech.wav"), "--psec", "0.5", "-q", "-o", out};
  const CommandResult reference_run = RunWithCache(no_cache.folder, render);
  ASSERT_EQ(reference_run.exit_code, 0) << reference_run.err;
  const std::string reference = Contents(out);
  const std::vector<int> shown = testing_support::CamerasOf(out);
  ASSERT_NE(std::find(shown.begin(), shown.end(), 2), shown.end()) << "both cameras are shown";

  const std::string folder = cache.Path("varnello");
  const CommandResult first = RunWithCache(cache.folder, render);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto made = Entries(folder);
  ASSERT_EQ(made.size(), 2u);  // clip1 with its sound, clip2 without
  ASSERT_EQ(Contents(out), reference);

  const Damage damages[] = {
      {"emptied", [](const std::string&, const std::string&) { return std::string(); }},
      {"cut to its header", [](const std::string& e, const std::string&) { return e.substr(0, 64); }},
      {"cut in half", [](const std::string& e, const std::string&) { return e.substr(0, e.size() / 2); }},
      {"short of its last byte", [](const std::string& e, const std::string&) { return e.substr(0, e.size() - 1); }},
      {"a byte longer", [](const std::string& e, const std::string&) { return e + '\0'; }},
      {"flipped in its magic", [](const std::string& e, const std::string&) { return Flipped(e, 3); }},
      {"flipped in its lengths", [](const std::string& e, const std::string&) { return Flipped(e, 24); }},
      {"flipped in its digest", [](const std::string& e, const std::string&) { return Flipped(e, 40); }},
      {"flipped in its identity", [](const std::string& e, const std::string&) { return Flipped(e, 70); }},
      {"flipped in FFMS2's index",
       [](const std::string& e, const std::string&) { return Flipped(e, (PayloadStart(e) + e.size()) / 2); }},
      {"flipped in its last byte", [](const std::string& e, const std::string&) { return Flipped(e, e.size() - 1); }},
      {"FFMS2's index alone", [](const std::string& e, const std::string&) { return e.substr(PayloadStart(e)); }},
      {"another file's entry", [](const std::string&, const std::string& another) { return another; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    for (auto it = made.begin(); it != made.end(); ++it) {
      const std::string& another = std::next(it) == made.end() ? made.begin()->second : std::next(it)->second;
      Overwrite(folder + "/" + it->first, damage.apply(it->second, another));
    }
    fs::remove(out);
    const CommandResult run = RunWithCache(cache.folder, render);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contents(out) == reference) << "the render differs from the one made with no cache";
    EXPECT_EQ(Entries(folder), made);  // each made anew, as the first time
    EXPECT_EQ(PartialFiles({media.folder, cache.folder}), std::vector<std::string>());
  }
}

// A Matroska camera of uncompressed pictures, over 2 MiB, so that FFMS2's
// own signature of a file (its size and its first and last MiB) cannot
// tell it from the same file with one picture in the middle taken out: its
// block is overwritten with a Void element of the same size.
std::string WithoutMiddlePicture(const std::string& file) {
  // A SimpleBlock (0xA3) of one 320x240 4:2:0 picture: its size as an EBML
  // number, track 1 (0x81), a 16-bit time and flags.
  constexpr uint32_t kBlock = 320 * 240 * 3 / 2 + 4;
  std::vector<size_t> blocks;
  for (size_t at = 0; at + 10 < file.size(); ++at) {
    if (static_cast<unsigned char>(file[at]) != 0xA3) continue;
    const auto first = static_cast<unsigned char>(file[at + 1]);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) continue;
    uint64_t size = first & (0xFF >> length);
    for (int i = 1; i < length; ++i) size = size << 8 | static_cast<unsigned char>(file[at + 1 + i]);
    if (size == kBlock && static_cast<unsigned char>(file[at + 1 + length]) == 0x81) {
      blocks.push_back(at);
      at += length + size;
    }
  }
  EXPECT_GE(blocks.size(), 20u);
  if (blocks.size() < 20) return file;
  const size_t at = blocks[blocks.size() / 2];
  const size_t end = blocks[blocks.size() / 2 + 1];
  EXPECT_GT(at, size_t{1} << 20);
  EXPECT_LT(end, file.size() - (size_t{1} << 20));
  // Void: 0xEC, an eight-byte size, then zeros to the next block.
  std::string edited = file;
  const uint64_t void_size = end - at - 9;
  edited[at] = static_cast<char>(0xEC);
  edited[at + 1] = 0x01;
  for (int i = 0; i < 7; ++i) edited[at + 2 + i] = static_cast<char>(void_size >> (8 * (6 - i)));
  std::fill(edited.begin() + static_cast<std::ptrdiff_t>(at + 9), edited.begin() + static_cast<std::ptrdiff_t>(end),
            '\0');
  return edited;
}

TEST(IndexCacheDamage, AFileChangedWithItsSizeAndModificationTimeSetBackIsIndexedAnew) {
  struct Change {
    const char* name;
    bool in_place;  // written into the same file, or another file renamed over it
  };
  for (const Change change : {Change{"edited in place", true}, Change{"another file put in its place", false}}) {
    SCOPED_TRACE(change.name);
    MediaFolder media, cache, no_cache;
    testing_support::WriteCamera(media.Path("cam1.mkv"), 1, 25, 320, 240);
    testing_support::EncodedCamera camera = testing_support::ConstantRate(25, 25, 1);
    camera.camera = 2;
    camera.width = 320;
    camera.height = 240;
    camera.codec = "rawvideo";
    camera.audio_codec = "";
    const std::string cam2 = media.Path("cam2.mkv");
    testing_support::WriteEncodedCamera(cam2, camera);
    testing_support::WriteSpeechWav(media.Path("speech.wav"), {{0.2, true}, {0.6, false}, {0.2, true}}, 1);
    const std::string out = media.Path("out.y4m");
    const std::vector<std::string> render = {"render", media.Path("cam1.mkv"), cam2, "-c", media.Path("speech.wav"),
                                             "--psec", "0.3", "--switchat", "0", "-q", "-o", out};
    const CommandResult before = RunWithCache(cache.folder, render);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    const auto entries_before = Entries(cache.Path("varnello"));

    const std::string original = Contents(cam2);
    const std::string edited = WithoutMiddlePicture(original);
    ASSERT_EQ(edited.size(), original.size());
    ASSERT_NE(edited, original);
    const auto modified = fs::last_write_time(cam2);
    if (change.in_place) {
      std::fstream file(cam2, std::ios::binary | std::ios::in | std::ios::out);
      file.write(edited.data(), static_cast<std::streamsize>(edited.size()));
    } else {
      Overwrite(media.Path("replacement.mkv"), edited);
      fs::last_write_time(media.Path("replacement.mkv"), modified);
      fs::rename(media.Path("replacement.mkv"), cam2);
    }
    fs::last_write_time(cam2, modified);  // as touch -r sets it back

    const CommandResult reference_run = RunWithCache(no_cache.folder, render);
    ASSERT_EQ(reference_run.exit_code, 0) << reference_run.err;
    const std::string reference = Contents(out);
    ASSERT_NE(reference.find("FRAME"), std::string::npos);
    fs::remove(out);
    const CommandResult after = RunWithCache(cache.folder, render);
    ASSERT_EQ(after.exit_code, 0) << after.err;
    EXPECT_TRUE(Contents(out) == reference) << "rendered from the index of the file as it was";
    EXPECT_EQ(Entries(cache.Path("varnello")).size(), entries_before.size() + 1);  // cam2's new entry
    EXPECT_EQ(PartialFiles({media.folder, cache.folder}), std::vector<std::string>());
  }
}

}  // namespace

#include "libav/libav_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/warnings.h"

namespace cli::libav {
namespace {

struct LevelName {
  const char* name;
  int level;
};
constexpr LevelName kLevels[] = {{"quiet", AV_LOG_QUIET},   {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                                 {"error", AV_LOG_ERROR},   {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                                 {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},   {"trace", AV_LOG_TRACE}};

// Off: libav's messages are worded as the command's; else the highest level printed as libav words it.
constexpr int kWorded = -1000;
std::atomic<int> raw_level{kWorded};

// A file's bytes can reach a message (names, tags): control characters are not passed to the terminal.
std::string Printable(std::string text, bool keep_line_ends = false) {
  for (char& c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && !(keep_line_ends && c == '\n')) || c == 0x7f) c = '?';
  return text;
}

const char* CategoryWord(int category) {
  switch (category) {
    case AV_CLASS_CATEGORY_ENCODER: return " encoder";
    case AV_CLASS_CATEGORY_DECODER: return " decoder";
    case AV_CLASS_CATEGORY_MUXER: return " muxer";
    case AV_CLASS_CATEGORY_DEMUXER: return " demuxer";
    default: return "";
  }
}

LibavSource SourceOf(void* context) {
  const AVClass* av_class = context ? *static_cast<const AVClass* const*>(context) : nullptr;
  if (!av_class) return {};
  const std::string class_name = av_class->class_name ? av_class->class_name : "";
  // libav counts a codec context without a codec (a demuxer's parser
  // logs through one) as an encoder named "NULL", and a format context not
  // yet opened as a muxer: only what writes is said to.
  if (class_name == "AVCodecContext") {
    const auto* codec = static_cast<const AVCodecContext*>(context);
    if (!codec->codec) return {avcodec_get_name(codec->codec_id), AV_CLASS_CATEGORY_NA};
    return {codec->codec->name,
            av_codec_is_encoder(codec->codec) ? AV_CLASS_CATEGORY_ENCODER : AV_CLASS_CATEGORY_DECODER};
  }
  if (class_name == "AVFormatContext") {
    const auto* format = static_cast<const AVFormatContext*>(context);
    if (format->oformat) return {format->oformat->name, AV_CLASS_CATEGORY_MUXER};
    if (format->iformat) return {format->iformat->name, AV_CLASS_CATEGORY_DEMUXER};
    return {"", AV_CLASS_CATEGORY_NA};
  }
  LibavSource source;
  const char* name = av_class->item_name ? av_class->item_name(context) : av_class->class_name;
  if (name) source.name = name;
  source.category = av_class->get_category ? av_class->get_category(context) : av_class->category;
  return source;
}

// One message may come in several calls, the line ending with the last;
// each thread's decoder or encoder logs on its own.
struct PendingLine {
  std::string text;
  int level = AV_LOG_QUIET;
  LibavSource source;
};

thread_local int silenced = 0;  // LibavLogSilenced guards alive on this thread

void Callback(void* context, int level, const char* format, va_list arguments) {
  if (silenced > 0) return;
  const int raw = raw_level.load(std::memory_order_relaxed);
  if (raw != kWorded) {
    if (level > raw) return;
    thread_local int print_prefix = 1;
    char line[2048];
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
    std::fputs(Printable(line, true).c_str(), stderr);
    return;
  }
  thread_local PendingLine pending;
  // Nothing above an error is ever told (LibavLogLine): such a message is
  // not even formatted, unless it goes on a line already begun. Demuxers
  // log every sample of an index at the trace level.
  if (level > AV_LOG_ERROR && pending.text.empty()) return;
  char part[2048];
  std::vsnprintf(part, sizeof part, format, arguments);
  if (pending.text.empty()) {
    pending.level = level;
    pending.source = SourceOf(context);
  }
  for (const char* c = part; *c; ++c) {
    if (*c != '\n') {
      pending.text += *c;
      continue;
    }
    if (const auto warning = LibavLogLine(pending.level, pending.source, pending.text)) common::WarnOnce(*warning);
    pending.text.clear();
  }
}

}  // namespace

LibavLogSilenced::LibavLogSilenced() { ++silenced; }
LibavLogSilenced::~LibavLogSilenced() { --silenced; }

std::optional<std::string> LibavLogLine(int level, const LibavSource& source, const std::string& message) {
  const bool writing = source.category == AV_CLASS_CATEGORY_ENCODER || source.category == AV_CLASS_CATEGORY_MUXER;
  if (level > (writing ? AV_LOG_ERROR : AV_LOG_FATAL)) return std::nullopt;
  const size_t first = message.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = message.find_last_not_of(" \t\r\n");
  const std::string from = source.name.empty() ? "libav" : "libav's " + source.name + CategoryWord(source.category);
  return Printable(from + ": " + message.substr(first, last - first + 1));
}

std::optional<int> LibavLevelNamed(const std::string& name) {
  for (const LevelName& entry : kLevels)
    if (name == entry.name) return entry.level;
  return std::nullopt;
}

void InstallLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const char* asked = std::getenv("VARNELLO_LIBAV_LOG"); asked && *asked) {
      if (const auto level = LibavLevelNamed(asked))
        raw_level = *level;
      else
        common::WarnOnce("VARNELLO_LIBAV_LOG=" + Printable(asked) +
                         " is not one of quiet, panic, fatal, error, warning, info, verbose, debug, trace: ignored");
    }
    av_log_set_callback(Callback);
  });
}

void QuietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace cli::libav

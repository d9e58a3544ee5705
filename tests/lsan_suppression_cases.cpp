// x264's lost frame as tests/lsan.supp lets it go: a block from x264's own
// allocator that nothing points at any more, beside an encoder opened and
// freed as it should be. Run under LeakSanitizer with those suppressions.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

int main() {
  // libavcodec's x264 encoder, opened and freed, loads libx264.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return 3;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = 64;
  c->height = 48;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, 25};
  const bool opened = avcodec_open2(c, codec, nullptr) >= 0;
  avcodec_free_context(&c);
  using Malloc = void* (*)(int64_t);
  const auto x264_malloc = reinterpret_cast<Malloc>(dlsym(RTLD_DEFAULT, "x264_malloc"));
  if (!opened || !x264_malloc) return 3;
  // The size of x264's frame, as the lost one.
  void* volatile lost = x264_malloc(16176);
  std::memset(lost, 0, 16176);
  lost = nullptr;
  return 0;
}

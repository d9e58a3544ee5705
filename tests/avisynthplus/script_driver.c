/* Evaluates an AviSynth script in AviSynth+ through its C API, reads the
 * result the way a player does, and tears everything down.
 *
 *   script_driver [--order in|reverse|shuffle] [--audio first|never]
 *                 [--evaluations N] SCRIPT
 *
 * Each evaluation creates an environment, evaluates SCRIPT, asks for one
 * audio window first (or never), asks for every frame in the chosen order,
 * releases the result and deletes the environment. It prints either
 *   error: MESSAGE
 * or the first byte of each frame's first plane as runs in frame order,
 *   frames 400: 0-123=81 124-323=162 324-399=81
 * and, with --evaluations above 1, "resident KIB" after each evaluation.
 * Exit status 0 when every evaluation ran (a script error included),
 * 1 when the driver itself could not go on. */
#include <avisynth/avisynth_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

enum order { IN_ORDER, REVERSED, SHUFFLED };

struct options {
  enum order order;
  int audio_first;
  int evaluations;
  const char* script_path;
};

static void usage(void) {
  fputs("usage: script_driver [--order in|reverse|shuffle] [--audio first|never] [--evaluations N] SCRIPT\n", stderr);
  exit(1);
}

static struct options parse(int argc, char** argv) {
  struct options o = {IN_ORDER, 1, 1, NULL};
  for (int i = 1; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (!strcmp(argv[i], "--order")) {
      o.order = !strcmp(value, "in") ? IN_ORDER : !strcmp(value, "reverse") ? REVERSED
              : !strcmp(value, "shuffle") ? SHUFFLED : (usage(), IN_ORDER);
      ++i;
    } else if (!strcmp(argv[i], "--audio")) {
      o.audio_first = !strcmp(value, "first") ? 1 : !strcmp(value, "never") ? 0 : (usage(), 0);
      ++i;
    } else if (!strcmp(argv[i], "--evaluations")) {
      o.evaluations = atoi(value);
      if (o.evaluations < 1) usage();
      ++i;
    } else if (!o.script_path) {
      o.script_path = argv[i];
    } else {
      usage();
    }
  }
  if (!o.script_path) usage();
  return o;
}

static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) { perror(path); exit(1); }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) { perror(path); exit(1); }
  text[size] = '\0';
  fclose(f);
  return text;
}

/* The process's resident size: the working set on Windows. */
static long resident_kib(void) {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return (long)(counters.WorkingSetSize / 1024);
#else
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

/* Frame numbers in the order asked for; a fixed seed keeps runs repeatable. */
static int* request_order(int frames, enum order order) {
  int* numbers = malloc(sizeof(int) * (size_t)(frames > 0 ? frames : 1));
  for (int i = 0; i < frames; ++i) numbers[i] = order == REVERSED ? frames - 1 - i : i;
  if (order == SHUFFLED) {
    unsigned state = 12345u;
    for (int i = frames - 1; i > 0; --i) {
      state = state * 1103515245u + 12345u;
      int j = (int)((state >> 8) % (unsigned)(i + 1));
      int t = numbers[i]; numbers[i] = numbers[j]; numbers[j] = t;
    }
  }
  return numbers;
}

static void print_runs(const unsigned char* first_bytes, int frames) {
  printf("frames %d:", frames);
  for (int start = 0; start < frames;) {
    int end = start;
    while (end + 1 < frames && first_bytes[end + 1] == first_bytes[start]) ++end;
    printf(" %d-%d=%d", start, end, first_bytes[start]);
    start = end + 1;
  }
  putchar('\n');
}

/* Reads the clip as a player would. Returns 0, or 1 with a message printed. */
static int read_clip(AVS_ScriptEnvironment* env, AVS_Clip* clip, const struct options* o) {
  const AVS_VideoInfo* vi = avs_get_video_info(clip);
  if (o->audio_first && avs_has_audio(vi)) {
    static char samples[1 << 16];
    int64_t count = sizeof samples / (avs_bytes_per_channel_sample(vi) * vi->nchannels);
    if (avs_get_audio(clip, samples, 0, count) != 0) {
      printf("audio error: %s\n", avs_clip_get_error(clip));
      return 1;
    }
  }
  int frames = vi->num_frames;
  unsigned char* first_bytes = calloc((size_t)(frames > 0 ? frames : 1), 1);
  int* numbers = request_order(frames, o->order);
  int failed = 0;
  for (int i = 0; i < frames && !failed; ++i) {
    AVS_VideoFrame* frame = avs_get_frame(clip, numbers[i]);
    const char* error = avs_clip_get_error(clip);
    if (!frame || error) {
      printf("frame %d error: %s\n", numbers[i], error ? error : "no frame");
      failed = 1;
    } else {
      first_bytes[numbers[i]] = avs_get_read_ptr_p(frame, AVS_DEFAULT_PLANE)[0];
    }
    if (frame) avs_release_video_frame(frame);
  }
  (void)env;
  if (!failed) print_runs(first_bytes, frames);
  free(numbers);
  free(first_bytes);
  return failed;
}

static int evaluate(const char* script, const struct options* o) {
  AVS_ScriptEnvironment* env = avs_create_script_environment(AVISYNTH_INTERFACE_VERSION);
  if (!env) { puts("cannot create the script environment"); return 1; }
  AVS_Value text = avs_new_value_string(script);
  AVS_Value result = avs_invoke(env, "Eval", text, NULL);
  int failed = 0;
  if (avs_is_error(result)) {
    printf("error: %s\n", avs_as_error(result));
  } else if (!avs_is_clip(result)) {
    puts("the script did not return a clip");
    failed = 1;
  } else {
    AVS_Clip* clip = avs_take_clip(result, env);
    failed = read_clip(env, clip, o);
    avs_release_clip(clip);
  }
  avs_release_value(result);
  avs_delete_script_environment(env);
  return failed;
}

int main(int argc, char** argv) {
  struct options o = parse(argc, argv);
  char* script = read_file(o.script_path);
  int failed = 0;
  for (int i = 0; i < o.evaluations && !failed; ++i) {
    failed = evaluate(script, &o);
    if (o.evaluations > 1) printf("resident %ld\n", resident_kib());
    fflush(stdout);
  }
  free(script);
  return failed;
}

/*
 * Turns the program's arguments into option structs and runs the one subcommand they name.
 * RunCommandLine declares an options struct and a TuningOptions for each of render, report and
 * plot, and AddInputs and AddConversation bind CLI11 options to them by reference, so they have to
 * outlive the parse. Values with a parser of their own are tried by it as a CLI11 check, which
 * makes bad text a parse error. After the parse the tuning is copied into the CommonOptions,
 * CheckConversation refuses options that do not go together, and RunReportingFailure turns a
 * std::exception from the subcommand into a line and an exit code.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/run_shots.h"
#include "analysis/threshold.h"
#include "app/commands.h"
#include "app/mistyped_names.h"
#include "common/interrupt.h"
#include "common/option_numbers.h"
#include "export/export_formats.h"
#include "filter/script_function.h"
#include "index/ffms_input_guards.h"
#include "plot/timeline_plot.h"
#include "sound/channel_choice.h"
#include "speakers/conversation.h"
#include "speakers/speaker_plan.h"

namespace cli::app {
namespace {

constexpr const char* kVersion = "varnello 0.1.0";

// A number as the help prints it: 2, 2.5, 100.
std::string Number(double value) {
  // %g keeps six significant digits and drops trailing zeros, so its longest result fits well
  // within 32 characters. A day's 86400 prints whole; a limit of seven digits such as 1234567
  // would print as 1.23457e+06.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The help's texts for the function's tuning, from its own defaults and ranges.
std::string PsecHelp() {
  return "Seconds of quiet that make a pause (default " + Number(varnello::kDefaultPsec) + ")";
}
// PlevelHelp puts this range in its sentence, and AddInputs shows it as the option's type name.
std::string PlevelRange() { return Number(varnello::kMinPlevel) + "-" + Number(varnello::kMaxPlevel); }
// The default is written twice from the one constant, on the filter's scale and in dBFS, so that a
// changed default keeps both figures right.
std::string PlevelHelp() {
  return "Whole number " + PlevelRange() +
         " at or below which a frame's mean level is quiet, on the filter's scale where 128 is full scale "
         "(default " +
         Number(analysis::kDefaultPlevel) + ", " +
         analysis::FormatDbfs(analysis::DbfsOfLevel(analysis::kDefaultPlevel)) +
         "); auto: 6 dB above the control's noise floor, as --threshold auto";
}
std::string SwitchatHelp() {
  return "Where in a pause to switch, in tenths after the last loud frame, " + Number(varnello::kMinSwitchat) + "-" +
         Number(varnello::kMaxSwitchat) + " (default " + Number(varnello::kDefaultSwitchat) + ")";
}

// --psec as ParseSeconds takes it, but past a day it names the range a pause
// can have: a negative psec is passed on for the filter to refuse in its
// own words, and is no choice to offer.
double ParsePsec(const std::string& text) {
  // The whole text has to be a number before its size is judged. Anything else falls through to
  // ParseSeconds, whose message then tells what is wrong with it.
  const bool decimal = !text.empty() && common::DecimalLength(text) == text.size();
  // The size is taken without its sign, so -90000 is refused here just as 90000 is, while -5 goes
  // on to ParseSeconds. Digits too many for a double become infinity, which fails the comparison
  // too.
  if (decimal && !(std::fabs(std::strtod(text.c_str(), nullptr)) <= common::kMostOptionSeconds))
    throw std::invalid_argument(text + " is more seconds than a day: give 0 to " + Number(common::kMostOptionSeconds));
  return common::ParseSeconds(text);
}

// --min-shot: seconds from 0 to a day.
double ParseMinShot(const std::string& text) {
  // ParseSeconds takes a minus sign, which the offsets need, so the sign is refused here. 0 is let
  // through: it means that every switch is taken.
  const double seconds = common::ParseSeconds(text);
  if (seconds < 0) throw std::invalid_argument(text + " is a negative length: give 0 (every switch) or more seconds");
  return seconds;
}

// The report's formats as --format takes them, and its help: each with its
// description, "text (...), json (...) or otio (...)".
std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  // AddInputs has no part in this: the names go to --format's membership check, and FormatHelp
  // walks the same list, so a format added to ExportFormats() is accepted and described without a
  // change here.
  for (const exports::ExportFormat* format : exports::ExportFormats()) names.push_back(format->name);
  return names;
}
std::string FormatHelp() {
  const std::vector<const exports::ExportFormat*>& formats = exports::ExportFormats();
  std::string help;
  for (size_t i = 0; i < formats.size(); ++i) {
    // The test for the first comes before the test for the last, because a single format is both
    // and must get no " or " before it. Two formats are joined by " or " alone, three by ", " and
    // then " or ".
    const char* joint = i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
    help += joint + std::string(formats[i]->name) + " (" + formats[i]->description + ")";
  }
  return help + "; default: from the output's extension, else text";
}

// Options given only when the user gave them: the function's defaults hold otherwise.
struct TuningOptions {
  // These zeros are not defaults of the tuning: Given copies a number only when its option was
  // counted, and otherwise leaves the field of analysis::Tuning unset.
  double psec = 0;
  int switchat = 0;
  std::string plevel, threshold;
  // Set by AddInputs and owned by the CLI::App. Given and Choice ask them for their counts, so
  // both need AddInputs to have run on this same object, the parse to be over and the app to be
  // still alive.
  CLI::Option *psec_option = nullptr, *plevel_option = nullptr, *threshold_option = nullptr,
              *switchat_option = nullptr;

  // The quiet threshold is resolved by the subcommand (ThresholdChoice).
  analysis::Tuning Given() const {
    analysis::Tuning tuning;
    // The count, not the value, tells whether the option was given: --psec 0 is a choice and is
    // passed on, though it equals the field's initial value.
    if (psec_option->count()) tuning.psec = psec;
    if (switchat_option->count()) tuning.switchat = switchat;
    return tuning;
  }
  analysis::ThresholdChoice Choice() const {
    // The order of the two tests decides nothing, since --threshold excludes --plevel and the
    // parse fails when both are given. With neither, the default ThresholdChoice is returned.
    if (plevel_option->count()) return analysis::ParsePlevel(plevel);
    if (threshold_option->count()) return analysis::ParseThreshold(threshold);
    return {};
  }
};

// A CLI11 check from a parser that throws std::invalid_argument with its line.
template <typename Parse>
CLI::Validator Checked(Parse parse, const char* name) {
  // CLI11 takes an empty string from a validator as success and any other text as the error's
  // message. What the parser returns is dropped: the option's own conversion or callback reads the
  // text again. Exceptions other than std::invalid_argument are not turned into a message.
  return CLI::Validator(
      [parse](std::string& text) {
        try {
          parse(text);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      },
      "", name);
}

// A CLI11 check that also rewrites the number in its plain decimal form, the
// one CLI11 then converts as it is (it reads "010" as octal).
template <typename Parse>
CLI::Validator Normalized(Parse parse) {
  // Has to be added with transform, not check, since CLI11 keeps the rewritten text from a
  // transform.
  return CLI::Validator(
      [parse](std::string& text) {
        try {
          // The parser has to return an integer, as std::to_string would write a double 2 as
          // 2.000000. When it throws, the assignment is not reached and the text stays as the user
          // typed it.
          text = std::to_string(parse(text));
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      },
      "", "");
}

// An input is read by name more than once, and opening a FIFO waits for
// a writer: anything but a regular file is refused before it is opened.
CLI::Validator RegularInput() {
  // Added after CLI::ExistingFile at each use, so that a path that does not exist is told as such
  // before its kind is looked at. RequireRegularFile reports with std::runtime_error, not the
  // std::invalid_argument that Checked catches, hence a validator of its own.
  return CLI::Validator(
      [](std::string& path) {
        try {
          index::RequireRegularFile(path);
          return std::string();
        } catch (const std::runtime_error& e) {
          return std::string(e.what());
        }
      },
      "", "");
}

// Declared ahead because AddInputs ends by calling it, while its definition needs the table of
// rules further down.
void AddConversation(CLI::App* command, CommonOptions& common);

// Adds what render, report and plot have in common. The options and their callbacks keep
// references to `common` and `tuning` after this returns, so both must stay where they are until
// the parse is done. clip1 and clip2 are not marked as required to CLI11, because a conversation
// does without them; CheckConversation asks for them after the parse.
void AddInputs(CLI::App* command, CommonOptions& common, TuningOptions& tuning) {
  command
      ->add_option("clip1", common.inputs.clip1,
                   "First camera: shown until the first pause (required without --speaker)")
      ->check(CLI::ExistingFile)
      ->check(RegularInput());
  command
      ->add_option("clip2", common.inputs.clip2,
                   "Second camera: shown from the first pause to the next (required without --speaker)")
      ->check(CLI::ExistingFile)
      ->check(RegularInput());
  command
      ->add_option("-c,--control", common.inputs.control,
                   "File whose audio is watched for pauses (default: clip1). Audio with several channels "
                   "is made mono of those that carry the sound (--control-channel); a file without video "
                   "is paired with a blank video of clip1's length and rate")
      ->check(CLI::ExistingFile)
      ->check(RegularInput());
  // The text is parsed twice: by the check, then by the callback that stores the result. The check
  // cannot be left out, because a std::invalid_argument thrown from the callback would not be a
  // CLI::ParseError and would pass the catch around app.parse.
  command
      ->add_option_function<std::string>(
          "--control-channel",
          [&common](const std::string& text) { common.inputs.control_channels = sound::ParseChannelRequest(text); },
          "Which of the control's channels are watched, from 1: one, a list such as 1,2 (their mean), or mix "
          "(all of them mixed down); default auto: those that carry the sound over its first minute: a channel "
          "more than " +
              Number(sound::kLeftOutDb) +
              " dB below the loudest is left out, and the centre of 5.1 or 7.1 is taken alone")
      ->check(Checked(sound::ParseChannelRequest, ""))
      ->type_name("N|LIST|mix|auto");
  tuning.psec_option = command->add_option("--psec", tuning.psec, PsecHelp())->check(Checked(ParsePsec, ""));
  tuning.plevel_option = command->add_option("--plevel", tuning.plevel, PlevelHelp())
                             ->check(Checked(analysis::ParsePlevel, ""))
                             ->type_name(PlevelRange());
  // Added after --plevel, whose option pointer excludes() needs. CLI11 makes the exclusion hold
  // both ways, so it need not be repeated on --plevel.
  tuning.threshold_option = command
                                ->add_option("--threshold", tuning.threshold,
                                             "The same in dBFS of mean amplitude, e.g. -36dB or -50dB, or auto (6 dB "
                                             "above the control's noise floor): met exactly, however low, the "
                                             "control measured at a gain that puts it on a step of the filter's scale")
                                ->check(Checked(analysis::ParseThreshold, ""))
                                ->type_name("DB")
                                ->excludes(tuning.plevel_option);
  // Its range is the filter's to check, with its own message.
  tuning.switchat_option = command->add_option("--switchat", tuning.switchat, SwitchatHelp())
                               ->transform(Normalized([](const std::string& text) {
                                 // The limits are those of int itself, so that the number fits
                                 // `switchat` when CLI11 converts it; a value that the filter does
                                 // not take still gets through to the filter.
                                 return common::ParseWholeNumber(text, INT_MIN, INT_MAX);
                               }));
  command
      ->add_option("--min-shot", common.min_shot,
                   "Shortest shot in seconds: a switch sooner than that after its shot's start is passed over and "
                   "the next one taken; with --speaker no shot is shorter, but the last (0: every switch; default " +
                       Number(analysis::kDefaultMinShotSeconds) + ")")
      ->check(Checked(ParseMinShot, ""))
      ->type_name("SECONDS");
  // pixel_type starts with a default, so its value alone cannot tell whether the user chose it.
  // The each() callback runs when a value is given and records that, even where the value equals
  // the default.
  command
      ->add_option("--pixel-type", common.inputs.pixel_type,
                   "Pixel type that both clips are converted to; without it, render keeps clip1's own chroma "
                   "and bit depth (4:2:2, 10-bit) where the output's codec takes them")
      ->check(CLI::IsMember({"YV12", "I420", "YUY2", "RGB24", "RGB32"}))
      ->each([&common](const std::string&) { common.inputs.pixel_type_given = true; })
      ->capture_default_str();
  command->add_option("--fps", common.inputs.fps,
                      "Output frame rate, N or N/D (default: clip1's); every input is placed on the output's "
                      "timeline by its timestamps");
  // Tracks are counted from 1, so 0 is refused at the parse. Normalized turns 010 into 10 before
  // CLI11 converts it; read as octal it would pick track 8.
  command
      ->add_option("--audio-track", common.inputs.audio_track,
                   "Which of clip1's sound tracks is used, from 1: the output's and, by default, the control's")
      ->transform(Normalized([](const std::string& text) { return common::ParseWholeNumber(text, 1, INT_MAX); }))
      ->capture_default_str();
  // Checked by ParseSeconds itself, not by ParseMinShot, since a negative offset is meaningful: -2
  // has clip2 start two seconds before clip1.
  command
      ->add_option(
          "--offset2", common.inputs.offset2,
          "Seconds after clip1's start at which clip2 starts (negative: before); by default as their timecodes "
          "differ, where both have one")
      ->check(Checked(common::ParseSeconds, ""));
  command
      ->add_option("--offset-control", common.inputs.offset_control,
                   "Seconds after clip1's start at which the control starts (negative: before); by default as its "
                   "timecode or Broadcast Wave time reference and clip1's timecode differ")
      ->check(Checked(common::ParseSeconds, ""));
  command->add_flag("--sync", common.inputs.sync,
                    "Find where clip2 and the control start by matching their sound with clip1's (near where "
                    "their timecodes put them); with --speaker, every camera and microphone with the first camera's");
  command->add_flag("--trim", common.inputs.trim, "Cover only the time that every input covers");
  command->add_flag("--pad", common.inputs.pad,
                    "Cover clip1's whole length: where one camera has no picture the other is shown (black only where neither has one), silence where the control has none");
  command->add_flag("--scale", common.inputs.scale,
                    "Scale clip2 into clip1's frame, keeping its shape as shown (black bars around it)");
  command->add_flag("--stretch", common.inputs.stretch, "With --scale: stretch clip2 to fill clip1's frame");
  command->add_option("--plugin", common.plugin, "The Varnello module (default: varnello.so beside this program)");
  command->add_flag("-q,--quiet", common.quiet, "No progress line");
  AddConversation(command, common);
}

// --sound, for the commands whose output has a sound (render) or says it (report).
void AddSoundChoice(CLI::App* command, timeline::InputOptions& inputs) {
  // The check lets through just these two spellings, and MixesMicrophones compares the string with
  // them. Plot does not call this, so there `sound` keeps its initial value.
  command
      ->add_option("--sound", inputs.sound,
                   "Which sound the output carries: clip1 (the camera's own) or control (the control's file, "
                   "every channel at its own depth, placed as the control is; -c naming clip2 takes clip2's). "
                   "Default: control where -c names a file other than the cameras', else clip1")
      ->check(CLI::IsMember({"clip1", "control"}));
}

// A number in decimal from `least` to `most`; `unit` as the help names it
// ("dB", "seconds"). A level's "dB" after it is taken.
double ParseRanged(const std::string& given, double least, double most, const char* unit) {
  // Works on a copy, so that the message can quote what the user typed, unit included.
  std::string text = given;
  // The unit is compared as text, not by pointer. More than two characters are asked for so that a
  // bare "dB" is not cut down to nothing; it stays as it is and fails as a number. "12dB" and
  // "12db" both become "12".
  if (std::string(unit) == "dB" && text.size() > 2 &&
      (text.compare(text.size() - 2, 2, "dB") == 0 || text.compare(text.size() - 2, 2, "db") == 0))
    text.resize(text.size() - 2);
  const bool decimal = !text.empty() && common::DecimalLength(text) == text.size();
  // Text that is no number becomes NaN, which lets the range test below refuse it with the same
  // message.
  const double value = decimal ? std::strtod(text.c_str(), nullptr) : NAN;
  // Written as a negated "within range" because comparisons with NaN are false: "value < least ||
  // value > most" would let NaN through. With --voice, whose range is 1 to 60, 70dB gives "70dB is
  // not a number of dB from 1 to 60".
  if (!(value >= least && value <= most))
    throw std::invalid_argument(given + " is not a number of " + unit + " from " + Number(least) + " to " +
                                Number(most));
  return value;
}

// Each of the conversation's rules: its option, range, unit and help, its
// default from SpeakerRules{}.
struct SpeakerRule {
  const char* name;
  // A pointer to member, so that one loop can read the default from a fresh SpeakerRules and write
  // the user's number into CommonOptions::speaker_rules. It can point at fields of type double
  // alone.
  double speakers::SpeakerRules::*field;
  double least, most;
  const char* unit;
  const char* help;
};
// AddConversation makes the options from this table and CheckConversation refuses them from it
// without --speaker, so a new row needs no code of its own in either.
const SpeakerRule kSpeakerRules[] = {
    {"--voice", &speakers::SpeakerRules::voice_db, 1, 60, "dB",
     "With --speaker: a microphone hears a voice where its level is this far above its own noise floor"},
    {"--hysteresis", &speakers::SpeakerRules::hysteresis_db, 0, 40, "dB",
     "With --speaker: a voice heard stays heard until its level falls this much below where it started"},
    {"--bleed", &speakers::SpeakerRules::bleed_db, 0, 60, "dB",
     "With --speaker: a voice this far or more under the loudest heard at the same moment (each microphone "
     "against its own speech) is another person's, heard across the room"},
    {"--short-reply", &speakers::SpeakerRules::short_reply, 0, 60, "seconds",
     "With --speaker: a person talking less long than this makes no cut"},
    {"--cut-lag", &speakers::SpeakerRules::cut_lag, 0, 10, "seconds",
     "With --speaker: how long after a new speaker starts the cut comes"},
    {"--crosstalk", &speakers::SpeakerRules::crosstalk, 0, 600, "seconds",
     "With --speaker: several talking at once this long goes to the wide camera; without one the shot holds"},
    {"--wide-silence", &speakers::SpeakerRules::wide_silence, 0, common::kMostOptionSeconds, "seconds",
     "With --speaker: nobody talking this long goes to the wide camera (0: silence always holds)"},
};

// The two cameras' inputs and tuning, which --speaker replaces, with what it takes instead.
const struct {
  // The name as CheckConversation passes it to CLI11's count(): a positional without dashes, an
  // option with them. It has to match a name added in AddInputs, because count() throws for one
  // that the command does not have.
  const char* name;
  const char* instead;
} kTwoCameraInputs[] = {
    {"clip1", "--speaker CAMERA=SOUND[:CHANNEL] names each person's camera (the first places the rest)"},
    {"clip2", "--speaker CAMERA=SOUND[:CHANNEL] names each person's camera (the first places the rest)"},
    {"--control", "--speaker CAMERA=SOUND names each person's microphone"},
    {"--control-channel", "--speaker CAMERA=SOUND:CHANNEL takes a microphone's channel"},
    {"--offset2", "the cameras are placed by their timecodes or --sync"},
    {"--offset-control", "the microphones are placed by their timecodes, time references or --sync"},
    {"--psec", "--voice, --hysteresis, --bleed, --short-reply, --cut-lag, --crosstalk and --wide-silence tune its cut"},
    {"--plevel", "--voice, --hysteresis and --bleed set its levels"},
    {"--threshold", "--voice, --hysteresis and --bleed set its levels"},
    {"--switchat", "--cut-lag sets where its cut comes"},
};

// The help's heading of a conversation's options, with one example of the subcommand's.
std::string ConversationGroup(const std::string& subcommand) {
  // Render and plot require -o, so their examples carry one; report can write to standard output,
  // and its example goes without.
  const std::string output = subcommand == "render" ? " -o cut.mkv" : subcommand == "plot" ? " -o cut.png" : "";
  return "Conversation, a camera and a microphone for each person (e.g. varnello " + subcommand +
         " --speaker host.mp4=lav.wav --speaker guest.mp4=recorder.wav:2 --wide wide.mp4" + output + ")";
}

// The options of a conversation: the speakers, the wide camera and the rules.
void AddConversation(CLI::App* command, CommonOptions& common) {
  // The options added below share this one string because CLI11 lists options under the same
  // heading when their group text is equal.
  const std::string group = ConversationGroup(command->get_name());
  // An option that fills a vector would take every value after it, the next positional included.
  // allow_extra_args(false) holds each --speaker to one value, so the option is repeated for each
  // person.
  command
      ->add_option_function<std::vector<std::string>>(
          "--speaker",
          [&common](const std::vector<std::string>& texts) {
            // Runs when the texts have passed the check, with all of them in the order given. That
            // order matters: the first speaker's camera places the rest.
            for (const std::string& text : texts) common.conversation.speakers.push_back(speakers::ParseSpeaker(text));
          },
          "A person of a conversation (2 to 8, in their order; the first one's camera places the rest): their "
          "camera, and their microphone: a sound file, a channel of it from 1 (a multitrack recorder's), or "
          "without =SOUND the camera's own sound. The cut goes to whoever talks; instead of clip1, clip2 and -c")
      ->check(Checked(speakers::ParseSpeaker, ""))
      ->type_name("CAMERA=SOUND[:CHANNEL]")
      ->allow_extra_args(false)
      ->group(group);
  command
      ->add_option("--wide", common.conversation.wide,
                   "With --speaker: a wide camera, shown where several talk at once for long, or nobody does")
      ->check(CLI::ExistingFile)
      ->check(RegularInput())
      ->type_name("CAMERA")
      ->group(group);
  // A separate object, so that the help's defaults come from the type itself and not from the
  // struct that the parse fills in.
  const speakers::SpeakerRules defaults;
  for (const SpeakerRule& rule : kSpeakerRules) {
    // The lambdas below are called long after this loop has ended. They copy this pointer, which
    // stays good because kSpeakerRules lives as long as the program.
    const SpeakerRule* r = &rule;
    command
        ->add_option_function<std::string>(
            rule.name,
            [&common, r](const std::string& text) {
              // Reached for a rule that was given; the others keep the value SpeakerRules starts
              // with. The text has passed the check with the same range, so the parser accepts it
              // again here.
              common.speaker_rules.*(r->field) = ParseRanged(text, r->least, r->most, r->unit);
            },
            std::string(rule.help) + " (" + Number(rule.least) + " to " + Number(rule.most) + "; default " +
                Number(defaults.*(rule.field)) + ")")
        ->check(Checked([r](const std::string& text) { return ParseRanged(text, r->least, r->most, r->unit); }, ""))
        ->type_name(std::string(rule.unit) == "dB" ? "DB" : "SECONDS")
        ->group(group);
  }
}

// With --speaker the two cameras' inputs are refused, saying what it takes
// instead; without it clip1 and clip2 are needed and the rules are refused.
void CheckConversation(CLI::App* command, CommonOptions& common) {
  if (!common.conversation.speakers.empty()) {
    // The first match in the table's order is the one reported, whatever the order on the command
    // line.
    for (const auto& input : kTwoCameraInputs)
      if (command->count(input.name))
        throw std::invalid_argument(std::string(input.name) +
                                    " is for two cameras, not a conversation: " + input.instead);
    // --min-shot is one option for both kinds of cut, kept in `common`. It is copied here because
    // PlanConversation passes on speaker_rules alone; this therefore has to run before the
    // conversation's subcommand does.
    common.speaker_rules.min_shot = common.min_shot;
    return;
  }
  // One clip without the other ends here too: "render a.mp4 -o cut.mkv" fills clip1 and leaves
  // clip2 empty.
  if (common.inputs.clip1.empty() || common.inputs.clip2.empty())
    throw std::invalid_argument(
        "give two cameras, CLIP1 CLIP2, or a conversation's, --speaker CAMERA=SOUND for "
        "each person");
  // The two-camera subcommands are run without a conversation, so --wide and the rules are refused
  // rather than accepted to no effect.
  if (command->count("--wide")) throw std::invalid_argument("--wide is for a conversation: give --speaker too");
  for (const SpeakerRule& rule : kSpeakerRules)
    if (command->count(rule.name))
      throw std::invalid_argument(std::string(rule.name) + " is for a conversation: give --speaker too");
}

}  // namespace

int RunReportingFailure(const char* doing, const std::function<void()>& command) {
  // The handlers are tried from the top, so std::exception has to stay last: above the others it
  // would take std::bad_alloc and std::invalid_argument as well, and wrong usage would end with
  // kExitFailure instead of kExitUsage. What does not derive from these types is passed on to the
  // caller.
  try {
    command();
    return 0;
  } catch (const std::bad_alloc&) {
    // The places that size memory by a file's claim say what they asked
    // for themselves; anything else is known only by the subcommand's stage.
    std::fprintf(stderr, "varnello: out of memory while %s\n", doing);
    return kExitFailure;
  } catch (const common::Interrupted& e) {
    std::fprintf(stderr, "varnello: %s\n", e.what());
    return kExitInterrupted;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "varnello: %s\n", e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varnello: %s\n", e.what());
    return kExitFailure;
  }
}

int RunCommandLine(int argc, char** argv) {
  CLI::App app{"Varnello: cuts between two cameras at every pause in the speaker's audio."};
  app.set_version_flag("--version", kVersion);
  // Exactly one subcommand has to be named, or the parse fails. The end of this function relies on
  // it: when none of the first three was parsed, it was demo.
  app.require_subcommand(1);

  // Each subcommand has option structs of its own, declared in this function so that they are
  // still there when app.parse runs the callbacks that refer to them, and when the subcommand runs
  // after it.
  RenderOptions render;
  TuningOptions render_tuning;
  CLI::App* render_command =
      app.add_subcommand("render", "Write the switched video (sound: the control's own recording, else clip1's)");
  AddInputs(render_command, render.common, render_tuning);
  AddSoundChoice(render_command, render.common.inputs);
  render_command
      ->add_option("-o,--output", render.output,
                   "Output: .mkv, .mp4, .mov, .webm (VP9 and Opus), .y4m, or - for standard output")
      ->required();
  render_command
      ->add_option("--container", render.pipe_container,
                   "With -o -: y4m (YUV4MPEG2, no sound; the default), or mkv (Matroska) or nut (PCM sound) to "
                   "carry the sound too")
      ->check(CLI::IsMember({"y4m", "mkv", "nut"}));
  render_command->add_option("--codec", render.writer.video_codec, "Video codec")
      ->check(CLI::IsMember({"x264", "ffv1"}))
      ->capture_default_str();
  // Without the rewriting, CLI11 would read 023 as octal and encode at 19.
  render_command->add_option("--crf", render.writer.crf, "x264 quality, 0 (lossless) to 51")
      ->transform(Normalized([](const std::string& text) { return common::ParseWholeNumber(text, 0, 51); }))
      ->capture_default_str();
  render_command->add_option("--preset", render.writer.preset, "x264 speed preset")->capture_default_str();
  // The callback notes that a codec was named. writer.audio_codec has a default, so its value
  // cannot show that, and RunConversationRender checks the codec against the container just where
  // it was named.
  render_command
      ->add_option("--audio", render.writer.audio_codec,
                   "Audio codec in .mkv (.mp4 and .mov take AAC, .webm Opus, nut PCM); without it a recording's "
                   "LPCM stays PCM in .mkv and .mov")
      ->check(CLI::IsMember({"flac", "pcm"}))
      ->each([&render](const std::string&) { render.audio_given = true; })
      ->capture_default_str();
  render_command->add_flag("--reencode", render.reencode,
                           "Encode every frame and the sound; without it .mkv, .mp4 and .mov copy the cameras' own "
                           "H.264 or HEVC packets between cuts, re-encoding only around each cut, where the cameras "
                           "allow, and copy the sound's own packets where it needs no change");

  ReportOptions report;
  TuningOptions report_tuning;
  CLI::App* report_command =
      app.add_subcommand("report", "List the switch points and the segments between them, or export the cut "
                                   "for an editor (Final Cut Pro, Premiere, Resolve, Shotcut, Kdenlive, OTIO)");
  AddInputs(report_command, report.common, report_tuning);
  AddSoundChoice(report_command, report.common.inputs);
  report_command
      ->add_option("--format", report.format, FormatHelp())
      ->check(CLI::IsMember(FormatNames()));
  report_command->add_option("-o,--output", report.output,
                             "File to write (" + exports::ExportExtensions() + ") instead of stdout");

  PlotOptions plot;
  TuningOptions plot_tuning;
  CLI::App* plot_command = app.add_subcommand("plot", "Draw a timeline of levels, pauses and switches");
  AddInputs(plot_command, plot.common, plot_tuning);
  plot_command->add_option("-o,--output", plot.output, "Picture: .png or .svg")->required();
  // Kept as text once it has passed the check: a position becomes a frame when the recording's
  // rate and length are known, after the inputs are opened. Whether --from comes before --to is
  // not looked at here.
  plot_command
      ->add_option("--from", plot.from,
                   "Start of the window drawn in detail: seconds, m:ss or h:mm:ss (default: the start; a "
                   "recording longer than 5 minutes shows its first 5 under an overview of the whole)")
      ->check(Checked(plot::ParseTimePosition, ""));
  plot_command->add_option("--to", plot.to, "End of that window (default: the end)")
      ->check(Checked(plot::ParseTimePosition, ""));

  // Demo makes its own cameras, so it does not go through AddInputs and adds its own --plugin and
  // --quiet.
  DemoOptions demo;
  CLI::App* demo_command =
      app.add_subcommand("demo", "Render two synthetic cameras and a speech track: demo.mkv, timeline.png, report");
  demo_command->add_option("-o,--output", demo.folder, "Folder for the results")->capture_default_str();
  demo_command->add_option("--preset", demo.preset, "x264 speed preset of demo.mkv")->capture_default_str();
  demo_command->add_option("--plugin", demo.plugin, "The Varnello module (default: varnello.so beside this program)");
  demo_command->add_flag("-q,--quiet", demo.quiet, "No progress line");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A mistyped name is told with the one it was most likely meant to be.
    const std::string mistyped =
        e.get_exit_code() == 0 ? "" : UnknownNameLine(app, std::vector<std::string>(argv + 1, argv + argc));
    if (!mistyped.empty()) {
      std::fprintf(stderr, "varnello: %s\n", mistyped.c_str());
      return kExitUsage;
    }
    // Prints the help, the version or the error. CLI11 throws for --help and --version too, with
    // exit code 0, which is kept and also skips the search for a mistyped name above; its various
    // codes for errors all become kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  // Comes before each of the routes below, so that the demo is covered as well as the three
  // subcommands that go through `run`.
  common::CatchInterrupts();
  // A subcommand's tuning as given, then its run: of two cameras, or of a
  // conversation where --speaker is given.
  auto run = [](CLI::App* command, const TuningOptions& tuning, CommonOptions& common, const char* doing,
                const auto& two_cameras, const auto& conversation) {
    // Given and Choice are called outside RunReportingFailure. Choice parses --plevel or
    // --threshold again, but the same text has already passed the same parser as a check.
    common.tuning = tuning.Given();
    common.threshold = tuning.Choice();
    // Takes the filter's default when --psec was not given; a given 0 stays 0.
    common.inputs.shortest_pause = common.tuning.psec.value_or(varnello::kDefaultPsec);
    return RunReportingFailure(doing, [&] {
      // Called inside RunReportingFailure, so that what it throws ends as a line on standard error
      // and kExitUsage. It must come before the choice below, as it also completes speaker_rules
      // for a conversation.
      CheckConversation(command, common);
      if (common.conversation.speakers.empty())
        two_cameras();
      else
        conversation();
    });
  };
  if (render_command->parsed())
    return run(
        render_command, render_tuning, render.common, "rendering", [&] { RunRender(render); },
        [&] { RunConversationRender(render); });
  if (report_command->parsed())
    return run(
        report_command, report_tuning, report.common, "reporting", [&] { RunReport(report); },
        [&] { RunConversationReport(report); });
  if (plot_command->parsed())
    return run(
        plot_command, plot_tuning, plot.common, "plotting", [&] { RunPlot(plot); }, [&] { RunConversationPlot(plot); });
  // No parsed() test is needed: one subcommand is required, and the other three have returned by
  // now.
  return RunReportingFailure("making the demo", [&] { RunDemo(demo); });
}

}  // namespace cli::app

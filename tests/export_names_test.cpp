// File names that a format cannot carry as they are: each export escapes
// them where the format can say them exactly (XML's character references
// for tab and newline), refuses them where it cannot (an EDL's comment
// lines, MLT's other control characters and bytes that are not UTF-8), and
// the text report shows every control character escaped.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/editor_exports.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// XmlEscaped writes a carriage return as a reference too, because an XML parser turns a literal
// one into a newline. XmlCarriesExactly is true for valid UTF-8 with at most those three controls.
// It is false for other controls, which XML 1.0 cannot hold even as references, and for broken
// UTF-8: 0xff occurs in no UTF-8 text, and 0xc3 opens a two-byte character that "." cannot finish.
TEST(ExportNames, XmlSaysTabAndNewlineAsReferencesAndCarriesNoOtherControl) {
  EXPECT_EQ(cli::exports::XmlEscaped("a\tb\nc\rd"), "a&#9;b&#10;c&#13;d");
  const struct {
    const char* text;
    bool exact;
  } cases[] = {{"/m/cam 1.mkv", true},     {"/m/caf\xc3\xa9.mkv", true}, {"/m/a\tb\nc\r.mkv", true},
               {"/m/\x1b[31m.mkv", false}, {"/m/a\x01.mkv", false},      {"/m/\xff.mkv", false},
               {"/m/\xc3.mkv", false}};
  for (const auto& c : cases) EXPECT_EQ(cli::exports::XmlCarriesExactly(c.text), c.exact) << c.text;
}

TEST(ExportNames, TheTextForATerminalShowsEveryControlCharacter) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"cam 1.mkv", "cam 1.mkv"},
               {"caf\xc3\xa9.mkv", "caf\xc3\xa9.mkv"},
               {"a\tb\nc\r.mkv", "a\\tb\\nc\\r.mkv"},
               {"\x1b[31mred", "\\x1b[31mred"},
               {"del\x7f", "del\\x7f"},
               {"csi\xc2\x9b", "csi\\u009b"},
               {"latin\xe9", "latin\\xe9"}};
  for (const auto& c : cases) EXPECT_EQ(cli::exports::VisiblyEscaped(c.text), c.shown) << c.text;
  EXPECT_TRUE(cli::exports::HoldsControlCharacter("a\nb"));
  EXPECT_TRUE(cli::exports::HoldsControlCharacter("a\x7f"));
  // Both bytes of é are above 0x7f and negative where char is signed, so a bare "less than 0x20"
  // check would wrongly count them as controls.
  EXPECT_FALSE(cli::exports::HoldsControlCharacter("caf\xc3\xa9 1.mkv"));
}

// The names are set after the report is built, so a test can use any bytes without a file of that
// name on disk.
cli::exports::SwitchReport ReportOn(const std::string& clip1, const std::string& clip2) {
  cli::exports::SwitchReport report = cli::exports::BuildReport({1, 1, 2, 2, 1}, 25, 1);
  report.clip1 = clip1;
  report.clip2 = clip2;
  return report;
}

TEST(ExportNames, AnEdlRefusesANameThatWouldBreakItsCommentLine) {
  // Written raw into a "* FROM CLIP NAME:" line, the newline would end the comment and the rest
  // would read as an event numbered 002.
  const std::string injected =
      "/m/cam\n002  CLIP2    V     C        00:00:00:00 00:00:09:00 00:00:00:00 00:00:09:00.mkv";
  // The tab is refused here although XML can carry it.
  for (const std::string& name : {injected, std::string("/m/tab\t.mkv"), std::string("/m/\x1b[2J.mkv")}) {
    SCOPED_TRACE(cli::exports::VisiblyEscaped(name));
    // Each name is tried as clip1 and then as clip2, so checking only one of them would fail the
    // test.
    for (const cli::exports::SwitchReport& report : {ReportOn(name, "/m/b.mkv"), ReportOn("/m/a.mkv", name)}) {
      try {
        cli::exports::FormatEdl(report);
        // This records a failure without leaving the loops, so the remaining names and positions
        // still run.
        ADD_FAILURE() << "written";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  cli::exports::VisiblyEscaped(name) +
                      ": an EDL cannot name this file, whose name holds a control character; rename it or choose "
                      "another --format");
      }
    }
  }
  // An accepted name appears without its folder, while the refusal above gives the whole escaped
  // path.
  EXPECT_NE(cli::exports::FormatEdl(ReportOn("/m/caf\xc3\xa9 1.mkv", "/m/b.mkv"))
                .find("* FROM CLIP NAME: caf\xc3\xa9 1.mkv\n"),
            std::string::npos);
}

TEST(ExportNames, TheTextReportEscapesControlCharactersInNames) {
  const std::string text = cli::exports::FormatText(ReportOn("/m/\x1b[31mred\n.mkv", "/m/b.mkv"));
  EXPECT_NE(text.find("clip1 \\x1b[31mred\\n.mkv\n"), std::string::npos) << text;
  // The search covers the whole report, so a raw escape byte outside the clip1 line fails too.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// The resource of each chain (a producer with its time remap) of an MLT project, as libxml2 reads it.
std::vector<std::string> Resources(const std::string& xml) {
  // The document is declared before the context and the result, so it is freed last; the result's
  // nodes point into it.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "cut.mlt", nullptr, XML_PARSE_NONET), xmlFreeDoc);
  EXPECT_TRUE(doc) << xml;
  // EXPECT_TRUE does not stop the function, so this return keeps a null document from reaching
  // XPath.
  if (!doc) return {};
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                           xmlXPathFreeContext);
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//chain/property[@name='resource']"), context.get()),
      xmlXPathFreeObject);
  std::vector<std::string> resources;
  // A failed evaluation leaves found null and an empty match can leave nodesetval null; both give
  // an empty list.
  for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
    // xmlNodeGetContent returns a newly allocated string with references already resolved, which
    // the caller must free.
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(found->nodesetval->nodeTab[i]), xmlFree);
    resources.push_back(reinterpret_cast<const char*>(text.get()));
  }
  return resources;
}

cli::exports::EditorProject ProjectOf(const std::string& clip1) {
  cli::exports::EditorProject project;
  project.report = ReportOn(clip1, "/m/b.mkv");
  for (cli::exports::MediaFile* file : {&project.clip1, &project.clip2}) {
    file->has_video = true;
    file->width = 64;
    file->height = 48;
    // Five frames, as many as the entries in the list ReportOn passes to BuildReport.
    file->frames = 5;
    file->fps_numerator = 25;
  }
  // The path must agree with the name already given to the report, which ReportOn set from the
  // same argument.
  project.clip1.path = clip1;
  project.clip2.path = "/m/b.mkv";
  return project;
}

TEST(ExportNames, AnMltProjectNamesFilesExactlyOrNotAtAll) {
  for (const std::string& name : {std::string("/m/a\tb\nc.mkv"), std::string("/m/caf\xc3\xa9 & <1>.mkv")}) {
    SCOPED_TRACE(cli::exports::VisiblyEscaped(name));
    // Comparing names after parsing accepts any correct way of escaping &, < and >, and fails if a
    // single byte changes.
    EXPECT_EQ(Resources(cli::exports::FormatMlt(ProjectOf(name))), (std::vector<std::string>{name, "/m/b.mkv"}));
  }
  for (const std::string& name : {std::string("/m/\x1b[31m.mkv"), std::string("/m/latin\xe9.mkv")}) {
    SCOPED_TRACE(cli::exports::VisiblyEscaped(name));
    try {
      cli::exports::FormatMlt(ProjectOf(name));
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      // rfind from position 0 can match only at the start, so this fixes how the message begins
      // and leaves its ending free.
      EXPECT_EQ(
          std::string(e.what()).rfind(cli::exports::VisiblyEscaped(name) + ": an MLT project cannot name this file", 0),
          0u)
          << e.what();
    }
  }
}

TEST(ExportNames, MeltOpensACameraWhoseNameHoldsATabAndANewline) {
  MediaFolder media;
  const std::string cam1 = media.Path("cam\tone\n.mkv");
  testing_support::WriteCamera(cam1, 1, 250, 64, 48);
  testing_support::WriteCamera(media.Path("cam2.mkv"), 2, 250, 64, 48);
  testing_support::WriteSpeechWav(media.Path("speech.wav"), testing_support::kTwoPauseSpeech, 10);
  const std::string project = media.Path("cut.mlt"), melted = media.Path("melt.mkv");
  const CommandResult r =
      RunVarnello({"report", cam1, media.Path("cam2.mkv"), "-c", media.Path("speech.wav"), "-q", "-o", project});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The odd camera name stands only inside the project, so the shell never sees it. FFV1 is
  // lossless, so the pictures CamerasOf reads are not altered by encoding.
  const std::string melt = "melt -quiet '" + project + "' -consumer 'avformat:" + melted +
                           "' vcodec=ffv1 acodec=pcm_s16le > '" + media.Path("melt.log") + "' 2>&1";
  ASSERT_EQ(std::system(melt.c_str()), 0) << testing_support::ReadFile(media.Path("melt.log"));
  const std::vector<int> cameras = testing_support::CamerasOf(melted);
  // This must stop the test on a mismatch, as the loop below indexes all 250 entries.
  ASSERT_EQ(cameras.size(), 250u);
  for (int n = 0; n < 250; ++n) ASSERT_EQ(cameras[n], testing_support::CameraWithTwoPauseSpeech(n)) << "frame " << n;

  // The same camera in an EDL: refused, and nothing written.
  const CommandResult edl = RunVarnello(
      {"report", cam1, media.Path("cam2.mkv"), "-c", media.Path("speech.wav"), "-q", "-o", media.Path("cut.edl")});
  EXPECT_EQ(edl.exit_code, 1);
  EXPECT_EQ(edl.err, "varnello: " + cli::exports::VisiblyEscaped(cam1) +
                         ": an EDL cannot name this file, whose name holds a control character; rename it or choose "
                         "another --format\n");
  // The stream is good only if the file opens, so even an empty cut.edl left behind would fail.
  EXPECT_FALSE(std::ifstream(media.Path("cut.edl")).good());
}

}  // namespace

/*
 * Has real video editors open a project and save it, each through a shell command under a virtual
 * display. Both save functions return "" when the command exits with 0, and otherwise a text with
 * its log for the test to show. OnPath tells beforehand whether a program can be found.
 */
#include "tests/support/editor_sessions.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_media.h"

namespace testing_support {

// The script takes the save as done once the project's checksum has changed and the file ends in
// </mlt>, so a half-written file does not pass and a save that changes no byte counts as a
// failure. It overwrites `project` itself. Ctrl+S is sent up to ten times, 2 s apart, in case the
// window does not take it yet.
std::string OpenAndSaveInShotcut(const std::string& folder, const std::string& project) {
  const std::string script = folder + "/shotcut-save.sh";
  // The stream is a temporary, closed at the end of this statement, so the whole script is on disk
  // before bash reads it.
  std::ofstream(script) << R"script(set -u
dir=$1 project=$2
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
app=
# Ends a process of this script: asked first, killed after 2 s.
stop() {
  kill "$1" 2>/dev/null || return
  for i in $(seq 20); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() { [ -n "$app" ] && stop "$app"; }
trap cleanup EXIT
trap 'exit 1' INT TERM
before=$(cksum < "$project")
# The title names the project once Shotcut has opened it.
title="^$(basename "$project" | sed 's/\./\\./g') - Shotcut\$"
quit() {
  echo "$1"
  tail -n 20 "$dir/shotcut.log"
  [ -s "$dir/xvfb.log" ] && sed 's/^/  Xvfb: /' "$dir/xvfb.log"
  exit 1
}
# A Shotcut that ends as it starts, before it has shown the project, is
# told with its log and started once more; twice fails.
window=
for start in 1 2; do
  shotcut --noupgrade --appdata "$dir/appdata" "$project" >"$dir/shotcut.log" 2>&1 &
  app=$!
  for i in $(seq 250); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null && break
  [ $start -eq 1 ] || quit "Shotcut ended before it showed the project, twice"
  echo "Shotcut ended before it showed the project; its log:"
  sed 's/^/  /' "$dir/shotcut.log"
  wait "$app" 2>/dev/null
  app=
done
[ -n "$window" ] || quit "no Shotcut window named the project"
for attempt in $(seq 10); do
  kill -0 "$app" 2>/dev/null || quit "Shotcut ended before it saved the project"
  xdotool windowfocus "$window" key --clearmodifiers ctrl+s 2>/dev/null
  for i in $(seq 20); do
    if [ "$(cksum < "$project")" != "$before" ] && tail -c 8 "$project" | grep -q '</mlt>'; then exit 0; fi
    sleep 0.1
  done
done
quit "Shotcut did not save the project"
)script";
  const std::string log = folder + "/shotcut-save.log";
  // The single quotes let paths hold spaces, but not a single quote. After 60 s the run is asked
  // to end, and killed 5 s later; a timeout gives a nonzero status and so returns the log.
  const std::string command = "timeout -k 5 60 '" VIRTUAL_DISPLAY "' '" + folder + "' bash '" + script + "' '" +
                              folder + "' '" + project + "' > '" + log + "' 2>&1";
  return std::system(command.c_str()) == 0 ? "" : ReadFile(log) + "\n(" + command + ")";
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // An unset PATH is read as an empty one, and nothing is found.
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string SaveInKdenlive(const std::string& project, const std::string& saved, const std::string& work,
                           const std::string& log) {
  // `work` is passed twice: to the virtual display and to the script that it runs.
  const std::string open = std::string("'") + VIRTUAL_DISPLAY + "' '" + work + "' '" + KDENLIVE_SAVE_AS + "' '" +
                           project + "' '" + saved + "' '" + work + "' > '" + log + "' 2>&1";
  if (std::system(open.c_str()) == 0) return "";
  return "Kdenlive did not save the project (tools/install-deps installs it): " + ReadFile(log);
}

}  // namespace testing_support

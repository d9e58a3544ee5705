# Writes the varnello(1) man page from the command's own --help: the
# command's and each subcommand's, as preformatted sections, so that the
# page never disagrees with the program.
#   cmake -DVARNELLO=path/to/varnello -DOUTPUT=varnello.1 -P make_man_page.cmake

function(help_of out)
  execute_process(COMMAND "${VARNELLO}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VARNELLO} ${ARGN} --help failed: ${result}")
  endif()
  # The usage lines name the program as it was run: as installed, it is varnello.
  string(REPLACE "${VARNELLO}" "varnello" text "${text}")
  # roff: a backslash is written \e; a line may not start with . or '.
  string(REPLACE "\\" "\\e" text "${text}")
  # An option's hyphens stay ASCII minus signs, for copying from the page.
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${VARNELLO}" --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
help_of(overview)
set(page ".TH VARNELLO 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
varnello \\- cut between two cameras at every pause in the speaker's audio
.SH SYNOPSIS
.B varnello
.I render|report|plot|demo
[options]
.SH DESCRIPTION
.nf
${overview}.fi
")
foreach(command render report plot demo)
  help_of(text ${command})
  string(TOUPPER "${command}" title)
  string(APPEND page ".SH ${title}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH FILES
The Varnello module, varnello.so, is loaded from the folder of the command
itself unless \\fB\\-\\-plugin\\fR names another.
")
file(WRITE "${OUTPUT}" "${page}")

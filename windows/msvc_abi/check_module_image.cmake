# Checks the linked module (cmake -DREADOBJ=llvm-readobj -DIMAGE=varnello.dll
# -DEXPORTS=varnello-<arch>.def "-DINPUTS=objects;libraries"
# -P check_module_image.cmake):
#   - it imports from system DLLs only, so it loads with nothing beside it;
#   - it exports exactly the names its module definition file lists;
#   - nothing linked into it has static initialisers or thread-local data,
#     which a module without an entry point would never set up (the linker
#     drops such sections unreferenced, so they are looked for in the inputs);
#   - on 32-bit x86, it is not marked as having no exception handlers, which
#     would make Windows refuse to run the ones it has.

cmake_minimum_required(VERSION 3.18)

# HOST_DLLS (optional): the host's DLLs it may import from as well.
set(system_dlls msvcrt.dll kernel32.dll ntdll.dll)
foreach(dll IN LISTS HOST_DLLS)
  string(TOLOWER "${dll}" dll)
  list(APPEND system_dlls ${dll})
endforeach()

execute_process(
  COMMAND ${READOBJ} --coff-imports --coff-exports --sections --file-headers ${IMAGE}
  OUTPUT_VARIABLE dump
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} could not read ${IMAGE}")
endif()

set(problems "")

# Imports: "Import {" blocks name their DLL on the next line.
string(REGEX MATCHALL "Import {[\r\n]+ *Name: [^\r\n]+" import_blocks "${dump}")
foreach(block IN LISTS import_blocks)
  string(REGEX REPLACE ".*Name: " "" dll "${block}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    list(APPEND problems "imports from ${dll}")
  endif()
endforeach()

# Exports, against the left-hand names of the module definition file.
string(REGEX MATCHALL "Export {[^}]*Name: [^\r\n]*" export_blocks "${dump}")
set(exported "")
foreach(block IN LISTS export_blocks)
  string(REGEX REPLACE ".*Name: ?" "" name "${block}")
  if(NOT name STREQUAL "")  # the unused ordinal below the first
    list(APPEND exported "${name}")
  endif()
endforeach()
file(STRINGS ${EXPORTS} def_lines)
set(listed "")
set(in_exports FALSE)
foreach(line IN LISTS def_lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^;" OR line STREQUAL "")
    continue()
  elseif(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
  elseif(in_exports)
    string(REGEX REPLACE "[ =].*" "" name "${line}")
    list(APPEND listed "${name}")
  endif()
endforeach()
list(SORT exported)
list(SORT listed)
if(NOT exported STREQUAL listed)
  string(JOIN " " exported_text ${exported})
  string(JOIN " " listed_text ${listed})
  list(APPEND problems "exports [${exported_text}], the module definition lists [${listed_text}]")
endif()

# Sections that only a C runtime's start-up would process.
foreach(input IN LISTS INPUTS)
  execute_process(COMMAND ${READOBJ} --sections ${input} OUTPUT_VARIABLE input_sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READOBJ} could not read ${input}")
  endif()
  string(REGEX MATCHALL "Name: \\.(CRT|tls)[^ ]*" start_up_sections "${input_sections}")
  if(start_up_sections)
    string(REPLACE "Name: " "" start_up_sections "${start_up_sections}")
    list(REMOVE_DUPLICATES start_up_sections)
    string(JOIN " " start_up_sections ${start_up_sections})
    list(APPEND problems "${input} has ${start_up_sections}: static initialisers or thread-local data")
  endif()
endforeach()

if(dump MATCHES "IMAGE_DLL_CHARACTERISTICS_NO_SEH")
  list(APPEND problems "is marked as having no exception handlers (no load configuration linked)")
endif()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${IMAGE}:\n  ${problems}")
endif()

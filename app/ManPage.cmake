# Writes the manual page of orvalo-cli from its own --help text, so the two
# never disagree. Run as: cmake -DCLI=<orvalo-cli> -DOUT=<file> -DDATADIR=<dir>
# -P ManPage.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${status}")
endif()
execute_process(COMMAND ${CLI} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^[^ ]* " "" version "${version}")

# roff escapes: backslashes, hyphens (minus signs in options), and a
# leading dot or quote; ';' would split the list of lines.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REPLACE ";" "\\:SEMICOLON" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(section description)
set(description "")
set(options "")
set(status_text "")
set(synopsis "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ +" "" text "${line}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  if(line MATCHES "^Usage: [^ ]+ (.*)$")
    set(synopsis "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "Options:")
    set(section options)
  elseif(line MATCHES "^Exit status:")
    set(section status)
    string(REGEX REPLACE "^Exit status: *" "" text "${text}")
    string(APPEND status_text "${text}\n")
  elseif(line STREQUAL "")
    if(section STREQUAL "description")
      string(APPEND description ".PP\n")
    endif()
  elseif(section STREQUAL "options" AND line MATCHES "^  (\\\\-\\\\-[^ ]+( [^ ]+)?) +(.*)$")
    string(APPEND options ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_3}\n")
  elseif(section STREQUAL "options")
    string(APPEND options "${text}\n")
  elseif(section STREQUAL "status")
    string(APPEND status_text "${text}\n")
  else()
    string(APPEND description "${text}\n")
  endif()
endforeach()

set(page ".TH ORVALO\\-CLI 1 \"\" \"Orvalo ${version}\" \"User Commands\"
.SH NAME
orvalo\\-cli \\- give pictures and videos the Orvalo look without a window
.SH SYNOPSIS
.B orvalo\\-cli
${synopsis}
.SH DESCRIPTION
${description}.SH OPTIONS
${options}.SH EXIT STATUS
${status_text}.SH FILES
.TP
.I ${DATADIR}/*.eye
the twelve eye masks (BMP pictures), used when none lie beside the program
and no \\fB\\-\\-masks\\fR folder is given
.TP
.I ${DATADIR}/sample.jpg
a sample picture to try
.SH SEE ALSO
.B orvalo
is the same program with a window; its desktop entry is in the applications menu.
")
string(REPLACE "\\:SEMICOLON" ";" page "${page}")
file(WRITE ${OUT} "${page}")

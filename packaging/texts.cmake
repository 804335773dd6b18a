# Writes a text file of the packages as Windows administrators get it: with
# CR LF line ends and, for the examples that an installation places as the
# live table and settings, with every entry and every startup command
# commented out, so that an installation starts nothing that nobody asked
# for (the examples in examples/ keep theirs, for the demo).
#   cmake -DINPUT=FILE -DOUTPUT=FILE -DKIND=table|settings|text -P texts.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "\r\n" "\n" text "${text}")
set(text "\n${text}")
if(KIND STREQUAL "table")
  # A line that is neither blank nor a comment is an entry, or meant as one.
  string(REGEX REPLACE "\n([^#;\n])" "\n# \\1" text "${text}")
elseif(KIND STREQUAL "settings")
  string(REGEX REPLACE "\n(Run[0-9]+=)" "\n; \\1" text "${text}")
elseif(NOT KIND STREQUAL "text")
  message(FATAL_ERROR "texts.cmake: KIND is table, settings or text, not ${KIND}")
endif()
string(SUBSTRING "${text}" 1 -1 text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

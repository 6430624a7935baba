# Speech commands: text read aloud through spd-say.
add_library(tovik_speech STATIC
  speech_arguments.cpp
  speech_commands.cpp
  speech_program.cpp
)
target_link_libraries(tovik_speech PUBLIC tovik_common tovik_process)
tovik_warnings(tovik_speech)

tovik_test(tovik_speech_test
  SOURCES speech_commands_test.cpp
  LIBS tovik_speech)

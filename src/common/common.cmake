target_sources(tovik_common PRIVATE
  utf8.cpp
  quoted_text.cpp
  unicode_trim.cpp
)

tovik_test(tovik_common_test
  SOURCES error_test.cpp utf8_test.cpp unicode_trim_test.cpp poison_lock_test.cpp
          quoted_text_test.cpp
  LIBS tovik_common nlohmann_json::nlohmann_json)

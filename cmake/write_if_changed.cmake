# For the generators run with cmake -P: a file rewritten only when its content changes keeps its
# time, so that nothing built from it is built again.
function(tovik_write_if_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

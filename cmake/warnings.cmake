# Our own code builds without warnings; generated and third-party code is not held to it.
function(tovik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  if(TOVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(TOVIK_WERROR "Treat warnings in our code as errors" ON)

# Product data: manifest/product.json, read here and written into a header, so that the name,
# version and identifier are written once.
set(product_json "${CMAKE_SOURCE_DIR}/manifest/product.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${product_json}")
file(READ "${product_json}" product_text)
foreach(field name version identifier authors description module_name)
  string(JSON TOVIK_PRODUCT_${field} ERROR_VARIABLE product_error GET "${product_text}" ${field})
  if(product_error)
    message(FATAL_ERROR "manifest/product.json: ${product_error}")
  endif()
endforeach()
if(NOT TOVIK_PRODUCT_version MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "manifest/product.json: version '${TOVIK_PRODUCT_version}' is not a plain "
                      "semantic version")
endif()
set(TOVIK_PRODUCT_version_major ${CMAKE_MATCH_1})
set(TOVIK_PRODUCT_version_minor ${CMAKE_MATCH_2})
set(TOVIK_PRODUCT_version_patch ${CMAKE_MATCH_3})
configure_file(product_info.h.in "${TOVIK_GENERATED_DIR}/manifest/product_info.h" @ONLY)

# Build settings: the edition and the platform's web origin. They are compiled in (there is no
# settings file), so they are validated here, where a mistake is cheapest to see.

# The family's editions; manifest/product.json holds a record for each.
set(TOVIK_EDITIONS terminal file-manager system-monitor remote-desktop)
set(TOVIK_EDITION "terminal" CACHE STRING
    "Edition: terminal, file-manager, system-monitor or remote-desktop")
set_property(CACHE TOVIK_EDITION PROPERTY STRINGS ${TOVIK_EDITIONS})
set(TOVIK_WEB_ORIGIN "https://app.tovik.io" CACHE STRING "The platform's web origin (https, no port, no slash)")
set(TOVIK_PANEL_HOST "app.tovik.io" CACHE STRING "Host of the panel pages (the web origin's host)")
set(TOVIK_GLOBE_HOST "globe.tovik.io" CACHE STRING "Host of the globe application")
set(TOVIK_PLATFORM_DOMAIN "tovik.io" CACHE STRING "The platform's domain; its subdomains are trusted")
set(TOVIK_CREDENTIAL_SERVICE "io.tovik.desktop.signin" CACHE STRING
    "Credential-store service name of the shared sign-in")
set(TOVIK_DEFAULT_PANEL_URL "" CACHE STRING
    "Compiled-in start address; empty derives it from the web origin and the edition")

if(NOT TOVIK_EDITION IN_LIST TOVIK_EDITIONS)
  message(FATAL_ERROR "TOVIK_EDITION: unknown edition '${TOVIK_EDITION}'")
endif()

# A host is lower case, has no port and no wildcard, and at least two labels.
function(tovik_check_host name value)
  if(NOT value MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
    message(FATAL_ERROR "${name}: '${value}' must be a lower-case host name of at least two labels, "
                        "without port or wildcard")
  endif()
endfunction()

tovik_check_host(TOVIK_PANEL_HOST "${TOVIK_PANEL_HOST}")
tovik_check_host(TOVIK_GLOBE_HOST "${TOVIK_GLOBE_HOST}")
# At least two labels: with one, the subdomain grant would admit a whole top-level domain.
tovik_check_host(TOVIK_PLATFORM_DOMAIN "${TOVIK_PLATFORM_DOMAIN}")

if(NOT TOVIK_WEB_ORIGIN STREQUAL "https://${TOVIK_PANEL_HOST}")
  message(FATAL_ERROR "TOVIK_WEB_ORIGIN: '${TOVIK_WEB_ORIGIN}' must be https://${TOVIK_PANEL_HOST} "
                      "(https, the panel host, no port, no trailing slash)")
endif()
if(NOT TOVIK_CREDENTIAL_SERVICE MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
  message(FATAL_ERROR "TOVIK_CREDENTIAL_SERVICE: '${TOVIK_CREDENTIAL_SERVICE}' must be a lower-case "
                      "reverse-domain name")
endif()

if(TOVIK_DEFAULT_PANEL_URL STREQUAL "")
  set(TOVIK_PANEL_URL_IN_USE "${TOVIK_WEB_ORIGIN}/app/${TOVIK_EDITION}?standalone=1&sv=1.0.0.5")
else()
  set(TOVIK_PANEL_URL_IN_USE "${TOVIK_DEFAULT_PANEL_URL}")
endif()
string(FIND "${TOVIK_PANEL_URL_IN_USE}" "${TOVIK_WEB_ORIGIN}/app/" origin_at)
if(NOT origin_at EQUAL 0)
  message(FATAL_ERROR "TOVIK_DEFAULT_PANEL_URL: '${TOVIK_PANEL_URL_IN_USE}' must begin with "
                      "${TOVIK_WEB_ORIGIN}/app/")
endif()
if(TOVIK_PANEL_URL_IN_USE MATCHES "[\"\\\\]")
  message(FATAL_ERROR "TOVIK_DEFAULT_PANEL_URL must not contain quotes or backslashes")
endif()
message(STATUS "Edition start address: ${TOVIK_PANEL_URL_IN_USE}")

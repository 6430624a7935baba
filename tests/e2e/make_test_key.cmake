# cmake -DDIR=<folder> -P make_test_key.cmake
# The publisher key of the self-update test build: made once per build folder in DIR/home,
# whose secret key the test signs with, and exported to DIR/publisher.asc for pinning.
file(MAKE_DIRECTORY "${DIR}/home")
file(CHMOD "${DIR}/home" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(gpg gpg --homedir "${DIR}/home" --batch --quiet --pinentry-mode loopback --passphrase "")
execute_process(COMMAND ${gpg} --list-secret-keys --with-colons OUTPUT_VARIABLE listing)
if(NOT listing MATCHES "\nfpr:|^fpr:")
  execute_process(COMMAND ${gpg} --quick-generate-key "Tovik Update Test <update-test@tovik.invalid>"
                          ed25519 sign never
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gpg could not make the update test key")
  endif()
endif()
execute_process(COMMAND ${gpg} --armor --export --output "${DIR}/publisher.asc.new"
                RESULT_VARIABLE failed)
execute_process(COMMAND gpgconf --homedir "${DIR}/home" --kill all)
if(failed)
  message(FATAL_ERROR "gpg could not export the update test key")
endif()
file(RENAME "${DIR}/publisher.asc.new" "${DIR}/publisher.asc")

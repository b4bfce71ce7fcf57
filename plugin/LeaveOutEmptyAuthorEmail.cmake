# Run after JUCE's helper has written the LV2 bundle's TTL files:
#   cmake -DTTL=<bundle>/dsp.ttl -P LeaveOutEmptyAuthorEmail.cmake
# JUCE writes the maintainer's e-mail as "foaf:mbox <address> ;" whether or
# not the build gives one; an empty address "<>" is a relative IRI, which a
# host resolves to the TTL file itself and shows as the author's e-mail. The
# instrument has no author e-mail to give, so that line is left out.
if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "no TTL file at '${TTL}'")
endif()
file(READ "${TTL}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox <> ;\r?\n" "" stripped "${text}")
if(NOT stripped STREQUAL text)
    file(WRITE "${TTL}" "${stripped}")
endif()

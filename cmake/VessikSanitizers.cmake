# Sanitizer builds instrument everything, JUCE included, so that a report
# inside a JUCE call made by our code is caught too.
if(VESSIK_SANITIZE AND VESSIK_TSAN)
    message(FATAL_ERROR "VESSIK_SANITIZE and VESSIK_TSAN cannot be combined")
endif()

if(VESSIK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VESSIK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

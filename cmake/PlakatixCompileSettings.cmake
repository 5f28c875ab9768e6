# One target carries the compile settings of the whole tree; every library, program, test and
# benchmark links it, so a unit cannot be built under looser rules than the rest.
#
# The strict text defines turn every silent conversion between byte strings and QString into a
# compile error. Text here is single-byte Windows-1251 on the wire and in ini files; a byte string
# that slips through QString's implicit UTF-8 conversion is exactly the corruption to rule out.
# Convert on purpose instead: QStringLiteral / u"..."_s for literals, QString::fromUtf8 / toUtf8
# for UTF-8, the Windows-1251 codec (platform/cp1251.h) for text that crosses the boundary.
# QT_NO_CONTEXTLESS_CONNECT makes every connect() name the object that owns the slot, so that a
# connection cannot outlive what it calls.

option(PLAKATIX_WERROR "Treat warnings as errors" OFF)

add_library(plakatix_compile_settings INTERFACE)
target_compile_options(plakatix_compile_settings INTERFACE -Wall -Wextra -Wpedantic)
if(PLAKATIX_WERROR)
  target_compile_options(plakatix_compile_settings INTERFACE -Werror)
endif()
target_compile_definitions(plakatix_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_CONTEXTLESS_CONNECT)

# Sanitizers, e.g. -DPLAKATIX_SANITIZE=address,undefined or -DPLAKATIX_SANITIZE=thread (thread
# cannot be combined with address). A finding ends the program instead of being reported and
# passed over, so that it fails the test that ran into it.
set(PLAKATIX_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread; empty for none")
if(PLAKATIX_SANITIZE)
  target_compile_options(plakatix_compile_settings INTERFACE
    -fsanitize=${PLAKATIX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(plakatix_compile_settings INTERFACE -fsanitize=${PLAKATIX_SANITIZE})
endif()

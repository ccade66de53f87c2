# What the build needs to know of a firmware image file: that it is an image at all (65,536
# bytes), its SHA-256, and whether it is one of tools/make-firmware-images' stand-ins. Used by
# configure (FirmwareImageInput.cmake) and, as `cmake -DIMAGE=<file> -P`, by the tests.

set(ZR_FIRMWARE_IMAGE_SIZE 65536)
# tools/make-firmware-images ends the never-uploaded top of each image with this text, laid out
# so that it reads forwards in the stored file, where the last piece (reversed) begins.
set(ZR_STAND_IN_MARKER "zrflash stand-in firmware image, not for real instruments")
set(ZR_STAND_IN_MARKER_OFFSET 46548)

# Sets <sha256Var> and <standInVar> (TRUE/FALSE); stops configure with a message naming <what>
# when the file is missing or has the wrong size.
function(zr_firmware_image_facts what file sha256Var standInVar)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${what}: no such file: '${file}'")
  endif()
  file(SIZE "${file}" bytes)
  if(NOT bytes EQUAL ZR_FIRMWARE_IMAGE_SIZE)
    message(FATAL_ERROR "${what}: '${file}' has ${bytes} bytes; a firmware image has exactly "
                        "${ZR_FIRMWARE_IMAGE_SIZE} (64 KiB, in stored order)")
  endif()
  file(SHA256 "${file}" sha256)
  string(LENGTH "${ZR_STAND_IN_MARKER}" markerLength)
  file(READ "${file}" found OFFSET ${ZR_STAND_IN_MARKER_OFFSET} LIMIT ${markerLength} HEX)
  string(HEX "${ZR_STAND_IN_MARKER}" marker)
  if(found STREQUAL marker)
    set(standIn TRUE)
  else()
    set(standIn FALSE)
  endif()
  set(${sha256Var} ${sha256} PARENT_SCOPE)
  set(${standInVar} ${standIn} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED IMAGE)
    message(FATAL_ERROR "usage: cmake -DIMAGE=<file> -P FirmwareImageFacts.cmake")
  endif()
  zr_firmware_image_facts("IMAGE" "${IMAGE}" sha256 standIn)
  if(standIn)
    message("${sha256} stand-in")
  else()
    message("${sha256} real")
  endif()
endif()

# The firmware images the program carries are an input of the build: two cache variables name
# them (the generated stand-ins by default). Configure checks each, prints its SHA-256 and whether
# it is a stand-in, and writes BuildInfo.h so that programs can say what they carry. Configure
# runs again whenever an image file changes.
include(${CMAKE_CURRENT_LIST_DIR}/FirmwareImageFacts.cmake)

set(ZRFLASH_FIRMWARE_12 "${CMAKE_SOURCE_DIR}/update/images/firmware-12.bin" CACHE FILEPATH
    "Firmware image carried for model 12 (C1.31), 65,536 bytes in stored order")
set(ZRFLASH_FIRMWARE_14 "${CMAKE_SOURCE_DIR}/update/images/firmware-14.bin" CACHE FILEPATH
    "Firmware image carried for model 14 (D1.14), 65,536 bytes in stored order")

set(ZRFLASH_FIRMWARE_STAND_IN FALSE)
foreach(model 12 14)
  get_filename_component(image "${ZRFLASH_FIRMWARE_${model}}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  zr_firmware_image_facts("ZRFLASH_FIRMWARE_${model}" "${image}" sha256 standIn)
  set(ZRFLASH_FIRMWARE_${model}_FILE "${image}")
  set(ZRFLASH_FIRMWARE_${model}_SHA256 ${sha256})
  if(standIn)
    set(ZRFLASH_FIRMWARE_${model}_STAND_IN true)
    set(ZRFLASH_FIRMWARE_STAND_IN TRUE)
    set(kind "generated stand-in, not for real instruments")
  else()
    set(ZRFLASH_FIRMWARE_${model}_STAND_IN false)
    set(kind "not a stand-in")
  endif()
  message(STATUS "Firmware image for model ${model}: ${image}")
  message(STATUS "  SHA-256 ${sha256} (${kind})")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${image}")
endforeach()

set(ZRFLASH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramVersion.h.in ${ZRFLASH_GENERATED_DIR}/ProgramVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${ZRFLASH_GENERATED_DIR}/BuildInfo.h @ONLY)
# What links zr_build_info sees both headers (the Windows resource script reads ProgramVersion.h).
add_library(zr_build_info INTERFACE)
target_include_directories(zr_build_info INTERFACE ${ZRFLASH_GENERATED_DIR})

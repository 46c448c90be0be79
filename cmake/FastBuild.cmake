# Where the build's time goes, and what is done about it. Nearly all of a unit's compile time here
# is parsing headers (for a typical window file: 96 % parsing <windows.h> and the standard library,
# 2 % generating code), so:
# - every library or program of several units built with the Windows headers gets them
#   precompiled (one header per target, built with that target's own flags);
# - the test programs, which share GoogleTest's headers too, are built as a few large units
#   (unity builds) with GoogleTest precompiled as well.
# What ships keeps its own units and flags; only the headers it parses are read once per target.
#   backup_fast_build()   called once, at the end of the top-level CMakeLists.txt
option(BACKUP_FAST_BUILD "Precompiled headers and unity builds for a shorter build" ON)

function(backup_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    backup_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(backup_fast_build)
  if(NOT BACKUP_FAST_BUILD)
    return()
  endif()
  backup_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(imported OR source_dir MATCHES "/googletest")
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    set(tests OFF)
    if(libs MATCHES "GTest::gtest|(^|;)gtest(_main)?(;|$)")
      set(tests ON)
    endif()
    # A test program: a few large units instead of one per file (six files each: on 8 cores the
    # units still build side by side).
    if(tests AND type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    endif()
    # The Windows side (all but the portable cores) with more than a few units of its own:
    # <windows.h> and the standard headers it is used with, precompiled once for the target (making
    # the header costs about three units, so smaller targets and the unity-built tests go without).
    # The portable cores never see <windows.h>.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources units)
    if(WIN32 AND NOT tests AND units GREATER_EQUAL 4 AND
       NOT target MATCHES "_core$|_std_sync$|libdeflate")
      target_precompile_headers(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:<windows.h$<ANGLE-R>>" "$<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>"
        "$<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>" "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>")
    endif()
  endforeach()
endfunction()

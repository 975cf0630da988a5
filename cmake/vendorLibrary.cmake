# The vendor's libraries in place of the stand-ins. A vendor's folder holds include/ with its
# headers and lib/ with the import library of its DLL: <name>.lib for MSVC, lib<name>.dll.a or
# <name>.lib for MinGW (lib<name>.so on Linux, where a build of it exists).

# Fails the configure step unless <dir>/include/<header> is there; named by `setting`.
function(kuv_check_vendor_header setting dir header)
    if(NOT EXISTS "${dir}/include/${header}")
        message(FATAL_ERROR "${setting}: no include/${header} in ${dir}")
    endif()
endfunction()

# Makes the imported library target `name` from the import library in the lib/ folder that the
# path setting `setting` names (the file found is cached as <setting without _DIR>_LIBRARY),
# and says which file it is.
function(kuv_import_vendor_library setting name what)
    set(dir "${${setting}}")
    string(REGEX REPLACE "_DIR$" "_LIBRARY" found "${setting}")
    # A setting changed since the last configure step looks again, instead of keeping the file
    # found in the folder it named before.
    if(NOT "${dir}" STREQUAL "${${found}_FOLDER}")
        unset(${found} CACHE)
    endif()
    find_library(${found} NAMES ${name} PATHS "${dir}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(${found}_FOLDER "${dir}" CACHE INTERNAL "The folder that ${found} was looked for in")
    if(NOT ${found})
        message(FATAL_ERROR "${setting}: no import library of ${name} in ${dir}/lib")
    endif()
    add_library(${name} UNKNOWN IMPORTED)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${${found}}")
    message(STATUS "${what}: the vendor's, ${${found}}")
endfunction()

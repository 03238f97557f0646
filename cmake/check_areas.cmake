# Checks that every include inside the engine keeps to the direction of its areas, whatever form the
# include takes: by name (the include path refuses that already), by a path from the engine's root, or
# by a relative path such as "../notes/note.h" that the include path cannot stop. Each include is
# resolved as the compiler would (the including file's folder first, then the area folders the unit may
# reach), and an internal header found in an area the unit may not use fails the check.
#
# cmake -DENGINE=<ipellum folder> -DTABLE="<area>=<reached area>,...;..." -P check_areas.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ENGINE OR NOT TABLE)
  message(FATAL_ERROR "check_areas.cmake needs ENGINE and TABLE")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/area_table.cmake)

# Every folder of the engine is an area of the table: a new one must say what it uses.
file(GLOB folders LIST_DIRECTORIES true ${ENGINE}/*)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${folder})
    get_filename_component(name ${folder} NAME)
    if(NOT name IN_LIST areas)
      list(APPEND faults "${name}/ is not an area of ipellum/CMakeLists.txt")
    endif()
  endif()
endforeach()

# A header's name is found in one area only, or an include by name would depend on the path's order.
file(GLOB headers RELATIVE ${ENGINE} ${ENGINE}/*/*.h)
set(seen)
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  if(name IN_LIST seen)
    list(APPEND faults "more than one area has a header ${name}")
  endif()
  list(APPEND seen ${name})
endforeach()

set(faults ${faults})
foreach(area IN LISTS areas)
  file(GLOB units ${ENGINE}/${area}/*.cpp ${ENGINE}/${area}/*.h)
  foreach(unit IN LISTS units)
    file(STRINGS ${unit} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    get_filename_component(here ${unit} DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
      set(found "")
      foreach(dir IN ITEMS ${here} ${ENGINE} ${areas})
        if(NOT IS_ABSOLUTE ${dir})
          set(dir ${ENGINE}/${dir})
        endif()
        if(EXISTS ${dir}/${included} AND NOT IS_DIRECTORY ${dir}/${included})
          get_filename_component(found ${dir}/${included} REALPATH)
          break()
        endif()
      endforeach()
      if(found)
        file(RELATIVE_PATH inside ${ENGINE} ${found})
        string(REGEX MATCH "^[^/]+" owner "${inside}")
        file(RELATIVE_PATH shown ${ENGINE} ${unit})
        if(NOT owner IN_LIST areas)
          list(APPEND faults "${shown} includes ${included}, which is in no area")
        elseif(NOT owner IN_LIST reach_${area})
          list(APPEND faults "${shown} includes ${included} of ${owner}, which ${area} may not use")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "includes against the engine's areas:\n  ${shown}")
endif()
message(STATUS "engine includes keep to the areas' direction")

# Reads the areas' table that the engine's CMakeLists passes to its checks ("<area>=<reached
# area>,...", entries joined by ";" or, as a build step passes them, by "|") into the list `areas`
# and, for each area, the list `reach_<area>` of the areas it may use, itself included.
string(REPLACE "|" ";" TABLE "${TABLE}")
set(areas)
foreach(entry IN LISTS TABLE)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 area)
  list(GET parts 1 reach)
  string(REPLACE "," ";" reach "${reach}")
  set(reach_${area} ${reach})
  list(APPEND areas ${area})
endforeach()

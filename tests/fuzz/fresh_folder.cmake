# cmake -DDIR=folder -P fresh_folder.cmake: an empty folder at DIR.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

# Sourced by the build scripts (after they set $root): lets ccache serve every clone
# of the project, wherever it lies, and sets the array `launcher` to the CMake
# arguments that compile through it (empty without ccache).
#
# Paths under the clone are hashed relative to the build folder, and the build
# folder itself is left out of the hash, so a fresh clone in another folder finds
# what an earlier clone compiled. The cost is that debug information names the
# folders of the clone that first compiled a unit. The precompiled Qt headers are
# rebuilt in each tree; units that use them are still served when only the header's
# time stamps and __DATE__ differ.
#
# Each unit hashes its precompiled header (100 to 200 MB in a Debug tree) and every
# header it includes: ccache's inode cache keeps those hashes between units, so a
# unit served from the cache costs a fraction of a second instead of several on a
# busy machine.
#
# The settings travel in the launcher, which the tree keeps: a later
# `cmake --build` by hand, without this file's environment, is served alike
# (ccache without them refuses every unit that uses a precompiled header).
launcher=()
if command -v ccache >/dev/null; then
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_INODECACHE=1;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
fi

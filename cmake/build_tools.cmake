# The cross toolchain's own programs that the product's build runs: widl for
# the type libraries, nm and dlltool for the import library.
find_program(VEL_WIDL NAMES ${VEL_MINGW_TRIPLE}-widl widl REQUIRED)
find_program(VEL_NM NAMES ${VEL_MINGW_TRIPLE}-nm REQUIRED)
find_program(VEL_DLLTOOL NAMES ${VEL_MINGW_TRIPLE}-dlltool REQUIRED)

# Puts the bundled script and style into the page's HTML shell: one self-contained file.
#   cmake -DSHELL=shell.html -DJS=page.js -DCSS=page.css -DOUT=index.html -P assemble.cmake
file(READ "${SHELL}" page)
file(READ "${JS}" js)
file(READ "${CSS}" css)
string(STRIP "${js}" js)
string(STRIP "${css}" css)
string(FIND "${page}" "<!--STYLE-->" style_at)
string(FIND "${page}" "<!--SCRIPT-->" script_at)
if(style_at EQUAL -1 OR script_at EQUAL -1)
  message(FATAL_ERROR "${SHELL} lacks the <!--STYLE--> or <!--SCRIPT--> mark")
endif()
# the shell's indentation is for its readers; one white space keeps the layout the same
string(REGEX REPLACE "\n[ ]+" "\n" page "${page}")
string(REPLACE "<!--STYLE-->" "<style>${css}</style>" page "${page}")
string(REPLACE "<!--SCRIPT-->" "<script>${js}</script>" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")

cmake_minimum_required(VERSION 3.25)
# Puts the page together as one file: page.html with its style, its script and the
# engine (the WebAssembly embedded in it) written inline, so that it opens from disk
# with nothing else to fetch.
#   cmake -DSOURCE=web -DENGINE=lossless-engine.js -DEXAMPLE=problem.txt -DOUT=lossless.html
#         -P assemble.cmake
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/style.css style)
file(READ ${SOURCE}/page.js script)
file(READ ${ENGINE} engine)
# The problem the page opens with, as text inside the text box.
file(READ ${EXAMPLE} example)
string(REPLACE "&" "&amp;" example "${example}")
string(REPLACE "<" "&lt;" example "${example}")
# Inside a script element "</script" would end it early and "<!--" could hide its end;
# in JavaScript "<\/" and "<\!" mean the same as "</" and "<!" wherever they can stand.
foreach(part script engine)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
  string(REPLACE "<!--" "<\\!--" ${part} "${${part}}")
endforeach()
string(REPLACE "/*EXAMPLE*/" "${example}" page "${page}")
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*ENGINE*/" "${engine}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUT} "${page}")

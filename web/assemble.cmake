cmake_minimum_required(VERSION 3.25)
# Puts the page together as one file: page.html with its style, its scripts and the
# engine (the WebAssembly embedded in it) written inline, so that it opens from disk
# with nothing else to fetch.
#   cmake -DSOURCE=web -DENGINE=lossless-engine.js -DEXAMPLES=examples -DFIRST=four-schemes.txt
#         -DOUT=lossless.html -P assemble.cmake
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/style.css style)
# The scripts, in the order they run: each later one may use what the earlier ones define.
set(script "")
foreach(name page.js worker.js steps.js edit.js layout.js navigation.js freshness.js share.js examples.js solution.js start.js)
  file(READ ${SOURCE}/${name} part)
  string(APPEND script "${part}\n")
endforeach()
file(READ ${ENGINE} engine)

function(html_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The problem the page opens with, as text inside the text box; every shipped example,
# by its file name, for the menu of examples.
file(READ ${EXAMPLES}/${FIRST} example)
html_text(example "${example}")
file(GLOB names RELATIVE ${EXAMPLES} ${EXAMPLES}/*.txt)
list(SORT names)
set(examples "")
foreach(name ${names})
  file(READ ${EXAMPLES}/${name} text)
  html_text(text "${text}")
  html_text(name "${name}")
  string(APPEND examples "<div data-name=\"${name}\">${text}</div>")
endforeach()

# Inside a script element "</script" would end it early and "<!--" could hide its end;
# in JavaScript "<\/" and "<\!" mean the same as "</" and "<!" wherever they can stand.
foreach(part script engine)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
  string(REPLACE "<!--" "<\\!--" ${part} "${${part}}")
endforeach()
string(REPLACE "/*EXAMPLE*/" "${example}" page "${page}")
string(REPLACE "/*EXAMPLES*/" "${examples}" page "${page}")
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*ENGINE*/" "${engine}" page "${page}")
string(REPLACE "/*SCRIPT*/" "${script}" page "${page}")
file(WRITE ${OUT} "${page}")

# Wraps a TopoJSON file into a script that stores it under window.znAtlas[NAME].
file(READ ${IN} content)
file(WRITE ${OUT} "window.znAtlas = window.znAtlas || {};\nwindow.znAtlas[\"${NAME}\"] = ${content};\n")

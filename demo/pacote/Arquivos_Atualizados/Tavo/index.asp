<%@ Language=VBScript %>
<html><head><title>TAVO</title></head>
<body><h1>TAVO 2005.4</h1><p>Sistema de gestão escolar.</p></body></html>

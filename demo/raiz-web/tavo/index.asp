<%@ Language=VBScript %>
<html><head><title>TAVO</title></head>
<body><h1>TAVO 2005.1</h1></body></html>

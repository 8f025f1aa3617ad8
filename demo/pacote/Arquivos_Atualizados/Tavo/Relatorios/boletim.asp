<%@ Language=VBScript %>
<html><body><h2>Boletim escolar</h2></body></html>

<% ' Configuração local da escola: não vem no pacote e não é apagada. %>

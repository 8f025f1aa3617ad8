// Replaced as the database update grows.

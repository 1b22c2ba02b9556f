C 255 0 0
O 1 2 3
Q 4.5 -1e-07 6
t hello
x 0.5 1e-07
M 1 2 3
e

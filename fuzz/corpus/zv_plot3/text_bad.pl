p 1
q x y

select len('a'{{+'b'*5000}})
